#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <functional>
#include <vector>

namespace vexo::pages {

// How a grid column looks: its header, designed width and minimum, and alignment.
struct ColumnLook {
    QString header;
    int width = 100;
    int minWidth = 0;
    Qt::Alignment align = Qt::AlignLeft;
};

// The read-only rows a DataGrid shows, sorts, copies and saves: a text per cell, a sort key per
// cell (SortRole), and per row the id of what it shows (IdRole), 0 where rows have none.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    virtual const ColumnLook& look(int column) const = 0;
    virtual QString text(int row, int column) const = 0;
    virtual QVariant sortKey(int row, int column) const = 0;
    virtual int id(int row) const = 0;

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
};

// The rows of one record type, shown through a table of columns: a column is one entry, what it
// shows and what it sorts by read from the record.
template <class Row>
class RowModel : public GridModel {
public:
    struct Column {
        ColumnLook look;
        std::function<QString(const Row&)> text;
        std::function<QVariant(const Row&)> sortKey;  // empty: the text
    };

    RowModel(std::vector<Column> columns, std::function<int(const Row&)> id, QObject* parent)
        : GridModel(parent), columns_(std::move(columns)), id_(std::move(id)) {}

    void setRows(QList<Row> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    // Rows that follow those shown (the rest of a result shown in part).
    void appendRows(const QList<Row>& rows) {
        if (rows.isEmpty())
            return;
        // A reset costs the views far less than thousands of inserted rows.
        beginResetModel();
        rows_.append(rows);
        endResetModel();
    }
    const QList<Row>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(columns_.size());
    }
    const ColumnLook& look(int column) const override { return columns_.at(column).look; }
    QString text(int row, int column) const override {
        if (row < 0 || row >= rows_.size() || column < 0 || column >= int(columns_.size()))
            return QString();
        return columns_[column].text(rows_[row]);
    }
    QVariant sortKey(int row, int column) const override {
        if (row < 0 || row >= rows_.size() || column < 0 || column >= int(columns_.size()))
            return {};
        const Column& c = columns_[column];
        return c.sortKey ? c.sortKey(rows_[row]) : QVariant(c.text(rows_[row]));
    }
    int id(int row) const override {
        return id_ && row >= 0 && row < rows_.size() ? id_(rows_[row]) : 0;
    }

private:
    std::vector<Column> columns_;
    std::function<int(const Row&)> id_;
    QList<Row> rows_;
};

}  // namespace vexo::pages
