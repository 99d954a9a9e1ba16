#include "pages/widgets/TableModel.h"

namespace vexo::pages {

TableModel::TableModel(std::vector<ColumnDef> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

void TableModel::setTable(db::Table table) {
    beginResetModel();
    table_ = std::move(table);
    fieldIndex_.clear();
    for (const ColumnDef& c : columns_)
        fieldIndex_.push_back(table_.column(c.field));
    endResetModel();
}

int TableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.rowCount();
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString TableModel::text(int row, int column) const {
    if (row < 0 || row >= table_.rowCount() || column < 0 ||
        column >= static_cast<int>(fieldIndex_.size()) || fieldIndex_[column] < 0)
        return QString();
    const QString t = db::Query::toDisplayString(table_.rows[row][fieldIndex_[column]]);
    if (columns_[column].zeroAsDash && t == QLatin1String("0"))
        return QStringLiteral("-");
    return t;
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(columns_[index.column()].align | Qt::AlignVCenter);
    return {};
}

QVariant TableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size()))
        return {};
    if (role == Qt::DisplayRole)
        return columns_[section].header;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

}  // namespace vexo::pages
