#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

namespace vexo::pages {

// A list whose items carry an integer tag (a product id), filled in one step, so that long
// result lists do not cost one widget item per row. With several headers an item's text holds
// its column texts separated by ";".
class TagListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TagListModel(QStringList headers, QObject* parent = nullptr);

    void reset(QStringList texts, std::vector<int> tags);
    void clear() { reset({}, {}); }
    const QStringList& texts() const { return texts_; }
    int tag(int row) const { return tags_.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    QStringList headers_;
    QStringList texts_;
    std::vector<QStringList> parts_;
    std::vector<int> tags_;
};

}  // namespace vexo::pages
