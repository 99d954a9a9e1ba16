#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include "core/CustomerList.h"

namespace vexo::pages {

// The customer's list as its window shows and edits it: every change to the list goes through
// here, so the window, the status line's link and the file stay in step.
class CustomerListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Number, Code, Description, Group, Quantity, Note, ColumnCount };

    CustomerListModel(CustomerList& list, QObject* parent);

    const CustomerList& list() const { return list_; }
    // A product already listed gets one more; returns its row.
    int add(const CustomerLine& line);
    void removeLine(int row);
    void clearLines();
    int totalQuantity() const;

    // Header and lines as a spreadsheet or the printed list takes them.
    QList<QStringList> tableRows() const;
    // The list as a till or a message takes it: a line per product, fields separated by tabs.
    QString plainText() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The number of lines or of pieces changed.
    void totalsChanged();

private:
    CustomerList& list_;
};

}  // namespace vexo::pages
