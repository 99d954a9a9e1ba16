/*
 * Maps Qt's item roles onto GridModel's virtual per-cell text, sort key, row id and column look,
 * and builds header captions from the looks.
 */
#include "pages/widgets/GridModel.h"

#include "pages/widgets/ItemRoles.h"

namespace vexo::pages {

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    switch (role) {
        case Qt::DisplayRole:
            return text(index.row(), index.column());
        case SortRole:
            return sortKey(index.row(), index.column());
        case IdRole:
            return id(index.row());
        case Qt::TextAlignmentRole:
            // The column's horizontal alignment always gets vertical centring; AlignRight becomes
            // AlignRight|AlignVCenter.
            return QVariant::fromValue(look(index.column()).align | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const {
    // Vertical headers and out-of-range sections return an empty value, so look() is only asked
    // for existing columns.
    if (o != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return look(section).header;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

}  // namespace vexo::pages
