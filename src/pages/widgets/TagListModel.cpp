/*
 * Holds two parallel lists, texts and integer tags, which reset replaces together, and serves them
 * as a table. With more than one header, reset splits each text at ";" once, and each part fills
 * one column. With one header or none, the whole text is shown in a single column.
 */
#include "pages/widgets/TagListModel.h"

#include "pages/widgets/ItemRoles.h"

namespace vexo::pages {

TagListModel::TagListModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)) {}

void TagListModel::reset(QStringList texts, std::vector<int> tags) {
    beginResetModel();
    texts_ = std::move(texts);
    tags_ = std::move(tags);
    parts_.clear();
    // parts_ stays empty in the single-column case, and data takes that emptiness as the sign to
    // show the whole text.
    if (headers_.size() > 1) {
        parts_.reserve(texts_.size());
        for (const QString& t : std::as_const(texts_))
            parts_.push_back(t.split(QLatin1Char(';')));
    }
    endResetModel();
}

int TagListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(texts_.size());
}

int TagListModel::columnCount(const QModelIndex& parent) const {
    // At least one column exists even without headers, so the texts still show.
    return parent.isValid() ? 0 : qMax(1, static_cast<int>(headers_.size()));
}

QVariant TagListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= texts_.size())
        return {};
    switch (role) {
        case Qt::DisplayRole: {
            if (parts_.empty())
                return texts_[index.row()];
            const QStringList& parts = parts_[index.row()];
            // A text with fewer parts than columns leaves the rest blank: "A;B" under three
            // headers shows "A", "B" and "".
            return index.column() < parts.size() ? parts[index.column()] : QString();
        }
        case TagRole:
            // data reads tags_ at a row it checked only against texts_, so reset needs one tag for
            // each text.
            return tags_[index.row()];
        default:
            return {};
    }
}

QVariant TagListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < headers_.size())
        return headers_[section];
    return {};
}

}  // namespace vexo::pages
