/*
 * Lays out code-search results as table rows. The hits come first; if there are similar codes, a
 * heading row and then those codes follow; if there are products found by words, another heading
 * row and then those products. setHits() replaces everything in one model reset. Row positions are
 * computed from the list sizes by similarHeadingRow() and wordsHeadingRow(), and hitAt() maps rows
 * back to entries. For example, 3 hits, 2 similar and 4 word hits give rows 0–2 for hits, 3 for
 * the similar heading, 4–5 for similar codes, 6 for the words heading and 7–10 for word hits, 11
 * rows in all.
 */
#include "pages/widgets/CodeHitModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include "pages/widgets/ItemRoles.h"

namespace vexo::pages {

CodeHitModel::CodeHitModel(QList<Heading> headings, QObject* parent)
    : QAbstractTableModel(parent), headings_(std::move(headings)) {}

void CodeHitModel::setHits(QList<catalogue::CodeHit> hits, QList<catalogue::CodeHit> similar,
                           const QList<catalogue::WordHit>& byWords) {
    beginResetModel();
    hits_ = std::move(hits);
    similar_ = std::move(similar);
    byWords_.clear();
    wordTexts_.clear();
    for (const catalogue::WordHit& w : byWords) {
        // Word hits are kept as CodeHits with empty cross code and brand. Their display line is
        // stored at the same index in wordTexts_.
        byWords_.append(catalogue::CodeHit{w.productId, w.code, {}, {}});
        wordTexts_.append(w.code + QLatin1Char(' ') + w.description);
    }
    endResetModel();
}

int CodeHitModel::similarHeadingRow() const {
    // The heading sits right after the hits, so its row equals the hit count; 3 hits put it at row
    // 3.
    return similar_.isEmpty() ? -1 : static_cast<int>(hits_.size());
}

int CodeHitModel::wordsHeadingRow() const {
    if (byWords_.isEmpty())
        return -1;
    // Skips the hits and, when present, the similar block of heading plus codes: with 3 hits and 2
    // similar codes that is 3+3=6.
    return static_cast<int>(hits_.size() + (similar_.isEmpty() ? 0 : similar_.size() + 1));
}

const catalogue::CodeHit* CodeHitModel::hitAt(int row) const {
    if (row >= 0 && row < hits_.size())
        return &hits_[row];
    const int heading = similarHeadingRow();
    // Rows heading+1 to heading+size map to similar_[row-heading-1]; with the heading at 3, row 5
    // is similar_[1].
    if (heading >= 0 && row > heading && row <= heading + similar_.size())
        return &similar_[row - heading - 1];
    const int words = wordsHeadingRow();
    if (words >= 0 && row > words && row <= words + byWords_.size())
        return &byWords_[row - words - 1];
    return nullptr;
}

// Returns a reference into the hit itself; Code, and any value not matched, gives the code.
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
        // Heading rows contribute empty strings, so the list stays aligned with the rows.
        out << (h ? textOf(*h, column) : QString());
    }
    return out;
}

int CodeHitModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // Each non-empty extra block adds one heading row on top of its entries.
    return static_cast<int>(hits_.size() + (similar_.isEmpty() ? 0 : similar_.size() + 1) +
                            (byWords_.isEmpty() ? 0 : byWords_.size() + 1));
}

int CodeHitModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

QVariant CodeHitModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= headings_.size())
        return {};
    const bool similarHeadingHere = index.row() == similarHeadingRow();
    // Heading rows show italic grey text in column 0 only and answer no other role.
    if (similarHeadingHere || index.row() == wordsHeadingRow()) {
        switch (role) {
            case Qt::DisplayRole:
                if (index.column() != 0)
                    return QString();
                return similarHeadingHere ? similarHeading() : wordsHeading();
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
    // Not null here, since the row is in range and is not a heading.
    const catalogue::CodeHit* h = hitAt(index.row());
    const int words = wordsHeadingRow();
    switch (role) {
        case Qt::DisplayRole:
            // Word rows show the combined code and description in column 0 and are blank in every
            // other column, whatever the headings chose.
            if (words >= 0 && index.row() > words)
                return index.column() == 0 ? wordTexts_.at(index.row() - words - 1) : QString();
            return textOf(*h, headings_[index.column()].column);
        case Qt::ToolTipRole:
            // A code and its description are wider than the list: the whole line on hover.
            if (words >= 0 && index.row() > words && index.column() == 0)
                return wordTexts_.at(index.row() - words - 1);
            return {};
        case IdRole:
            // The product id that attachAddToList reads from column 0.
            return h->productId;
        default:
            return {};
    }
}

Qt::ItemFlags CodeHitModel::flags(const QModelIndex& index) const {
    if (index.isValid() && (index.row() == similarHeadingRow() || index.row() == wordsHeadingRow()))
        return Qt::NoItemFlags;  // a heading, never chosen
    return QAbstractTableModel::flags(index);
}

// Column titles come from headings_; other sections, vertical headers and other roles give
// nothing.
QVariant CodeHitModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < headings_.size())
        return headings_[section].title;
    return {};
}

}  // namespace vexo::pages
