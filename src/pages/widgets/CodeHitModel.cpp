#include "pages/widgets/CodeHitModel.h"

#include "pages/widgets/ItemRoles.h"

namespace vexo::pages {

CodeHitModel::CodeHitModel(QList<Heading> headings, QObject* parent)
    : QAbstractTableModel(parent), headings_(std::move(headings)) {}

void CodeHitModel::setHits(QList<catalogue::CodeHit> hits) {
    beginResetModel();
    hits_ = std::move(hits);
    endResetModel();
}

const QString& CodeHitModel::textOf(const catalogue::CodeHit& hit, Column column) {
    switch (column) {
        case Column::CrossCode:
            return hit.crossCode;
        case Column::Brand:
            return hit.brand;
        case Column::Code:
            break;
    }
    return hit.code;
}

QStringList CodeHitModel::texts(Column column) const {
    QStringList out;
    out.reserve(hits_.size());
    for (const catalogue::CodeHit& h : hits_)
        out << textOf(h, column);
    return out;
}

int CodeHitModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(hits_.size());
}

int CodeHitModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

QVariant CodeHitModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= hits_.size() || index.column() >= headings_.size())
        return {};
    const catalogue::CodeHit& h = hits_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            return textOf(h, headings_[index.column()].column);
        case ProductIdRole:
            return h.productId;
        default:
            return {};
    }
}

QVariant CodeHitModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < headings_.size())
        return headings_[section].title;
    return {};
}

}  // namespace vexo::pages
