#include "pages/widgets/CodeHitModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include "pages/widgets/ItemRoles.h"

namespace vexo::pages {

CodeHitModel::CodeHitModel(QList<Heading> headings, QObject* parent)
    : QAbstractTableModel(parent), headings_(std::move(headings)) {}

void CodeHitModel::setHits(QList<catalogue::CodeHit> hits, QList<catalogue::CodeHit> similar) {
    beginResetModel();
    hits_ = std::move(hits);
    similar_ = std::move(similar);
    endResetModel();
}

int CodeHitModel::similarHeadingRow() const {
    return similar_.isEmpty() ? -1 : static_cast<int>(hits_.size());
}

const catalogue::CodeHit* CodeHitModel::hitAt(int row) const {
    if (row >= 0 && row < hits_.size())
        return &hits_[row];
    const int heading = similarHeadingRow();
    if (heading < 0 || row <= heading || row > heading + similar_.size())
        return nullptr;
    return &similar_[row - heading - 1];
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
    out.reserve(rowCount());
    for (int r = 0; r < rowCount(); ++r) {
        const catalogue::CodeHit* h = hitAt(r);
        out << (h ? textOf(*h, column) : QString());
    }
    return out;
}

int CodeHitModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return static_cast<int>(hits_.size() + (similar_.isEmpty() ? 0 : similar_.size() + 1));
}

int CodeHitModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

QVariant CodeHitModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= headings_.size())
        return {};
    if (index.row() == similarHeadingRow()) {
        switch (role) {
            case Qt::DisplayRole:
                return index.column() == 0 ? similarHeading() : QString();
            case Qt::FontRole: {
                QFont f;
                f.setItalic(true);
                return f;
            }
            case Qt::ForegroundRole:
                return QBrush(QColor(0x80, 0x80, 0x80));
            default:
                return {};
        }
    }
    const catalogue::CodeHit* h = hitAt(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return textOf(*h, headings_[index.column()].column);
        case IdRole:
            return h->productId;
        default:
            return {};
    }
}

Qt::ItemFlags CodeHitModel::flags(const QModelIndex& index) const {
    if (index.isValid() && index.row() == similarHeadingRow())
        return Qt::NoItemFlags;  // a heading, never chosen
    return QAbstractTableModel::flags(index);
}

QVariant CodeHitModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < headings_.size())
        return headings_[section].title;
    return {};
}

}  // namespace vexo::pages
