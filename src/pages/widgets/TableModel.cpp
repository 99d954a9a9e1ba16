/*
 * Presents a db::Table as a flat, read-only Qt table, shown through a fixed list of ColumnDef
 * entries. setTable looks up, once per table, the result column each grid column shows and the one
 * it sorts by. After that, text and sortKey only index into the rows, and a negative index stands
 * for a field the table lacks, which shows as an empty cell. data serves the display text, the
 * SortRole key and the column alignment, while appendRows adds later rows through a full model
 * reset.
 */
#include "pages/widgets/TableModel.h"

#include <QRegularExpression>

#include "db/Text.h"
#include "pages/widgets/ItemRoles.h"

namespace vexo::pages {

TableModel::TableModel(std::vector<ColumnDef> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

void TableModel::setTable(db::Table table) {
    beginResetModel();
    table_ = std::move(table);
    fieldIndex_.clear();
    sortIndex_.clear();
    // The lookups are rebuilt inside the reset because a new table may order or name its columns
    // differently; a ColumnDef without sortField sorts by the same result column it shows.
    for (const ColumnDef& c : columns_) {
        fieldIndex_.push_back(table_.column(c.field));
        sortIndex_.push_back(c.sortField.isEmpty() ? fieldIndex_.back()
                                                   : table_.column(c.sortField));
    }
    endResetModel();
}

void TableModel::appendRows(std::vector<std::vector<QVariant>> rows) {
    if (rows.empty())
        return;
    // A reset costs the views far less than thousands of inserted rows.
    beginResetModel();
    table_.rows.insert(table_.rows.end(), std::make_move_iterator(rows.begin()),
                       std::make_move_iterator(rows.end()));
    endResetModel();
}

int TableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.rowCount();
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString TableModel::text(int row, int column) const {
    // Rows or columns out of range, and fields the table does not have, give an empty text instead
    // of failing.
    if (row < 0 || row >= table_.rowCount() || column < 0 ||
        column >= static_cast<int>(fieldIndex_.size()) || fieldIndex_[column] < 0)
        return QString();
    const QString t = db::displayText(table_.rows[row][fieldIndex_[column]]);
    // Only the exact text "0" turns into "-"; a "0.0" or a blank stays as displayText made it.
    if (columns_[column].zeroAsDash && t == QLatin1String("0"))
        return QStringLiteral("-");
    return t;
}

QVariant TableModel::sortKey(int row, int column) const {
    const int field = sortIndex_.at(column);
    if (field < 0)
        return {};
    const QVariant v = table_.rows[row][field];
    if (columns_[column].period && v.typeId() == QMetaType::QString) {
        // " c MM/YYYY по MM/YYYY": the start as YYYYMM.
        static const QRegularExpression start(QStringLiteral("(\\d{2})/(\\d{4})"));
        const QRegularExpressionMatch m = start.match(v.toString());
        return m.hasMatch() ? m.captured(2).toInt() * 100 + m.captured(1).toInt() : 0;
    }
    // All numeric types become double so that integer and real cells compare as numbers; a null
    // becomes an empty string so it sorts like empty text and not as an invalid QVariant.
    switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Double:
            return v.toDouble();
        default:
            return v.isNull() ? QVariant(QString()) : QVariant(v.toString());
    }
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return text(index.row(), index.column());
    if (role == SortRole)
        return sortKey(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(columns_[index.column()].align | Qt::AlignVCenter);
    return {};
}

QVariant TableModel::headerData(int section, Qt::Orientation o, int role) const {
    // Only the horizontal header has texts; the vertical header and out-of-range sections get
    // nothing.
    if (o != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size()))
        return {};
    if (role == Qt::DisplayRole)
        return columns_[section].header;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

}  // namespace vexo::pages
