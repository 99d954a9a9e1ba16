#pragma once

#include <QAbstractTableModel>
#include <QList>

#include "catalogue/Catalogue.h"

namespace vexo::pages {

// The hits of a code search as its result list shows them: a row per hit, with the columns that
// list chose. A search that found nothing may offer similar codes: they follow a heading row
// that cannot be chosen, so that nobody takes them for hits; the products found by the words
// typed follow a heading of their own. Filled in one step, so that long
// results cost no widget item per row.
class CodeHitModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Column { Code, CrossCode, Brand };
    struct Heading {
        Column column;
        QString title;
    };
    static QString similarHeading() { return QStringLiteral("Похожие артикулы:"); }
    static QString wordsHeading() { return QStringLiteral("Найдено по названию:"); }

    explicit CodeHitModel(QList<Heading> headings, QObject* parent = nullptr);

    void setHits(QList<catalogue::CodeHit> hits, QList<catalogue::CodeHit> similar = {},
                 const QList<catalogue::WordHit>& byWords = {});
    void clear() { setHits({}); }
    int hitCount() const { return static_cast<int>(hits_.size()); }
    // The hit, similar code or product found by words of a row; null for a heading.
    const catalogue::CodeHit* hitAt(int row) const;
    // The row of the heading of the similar codes, -1 when there is none.
    int similarHeadingRow() const;
    // The row of the heading of the products found by words, -1 when there is none.
    int wordsHeadingRow() const;
    // Every row's text in one of the columns.
    QStringList texts(Column column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    static const QString& textOf(const catalogue::CodeHit& hit, Column column);

    QList<Heading> headings_;
    QList<catalogue::CodeHit> hits_;
    QList<catalogue::CodeHit> similar_;
    QList<catalogue::CodeHit> byWords_;
    QStringList wordTexts_;  // code and description of each of byWords_
};

}  // namespace vexo::pages
