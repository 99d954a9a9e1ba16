#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "db/Query.h"

namespace vexo::pages {

// A grid column: the result column it shows, its header, designed width and minimum.
struct ColumnDef {
    QString field;
    QString header;
    int width = 100;
    int minWidth = 0;
    Qt::Alignment align = Qt::AlignLeft;
    bool zeroAsDash = false;  // a cell showing exactly "0" shows "-" (the power columns)
    // The column that sorts this one: a period text sorts by the start date the row holds, or,
    // without one, by the first "MM/YYYY" of its text.
    QString sortField;
    bool period = false;
};

// Read-only rows of a query result, shown through column definitions.
class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableModel(std::vector<ColumnDef> columns, QObject* parent = nullptr);

    void setTable(db::Table table);
    // Rows that follow the table's (the rest of a result shown in part); the views are reset.
    void appendRows(std::vector<std::vector<QVariant>> rows);
    const db::Table& table() const { return table_; }
    const std::vector<ColumnDef>& columns() const { return columns_; }
    // The text a cell shows.
    QString text(int row, int column) const;
    // What the cell sorts by.
    QVariant sortKey(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    std::vector<ColumnDef> columns_;
    db::Table table_;
    std::vector<int> fieldIndex_;  // result column of each grid column
    std::vector<int> sortIndex_;   // result column each grid column sorts by
};

}  // namespace vexo::pages
