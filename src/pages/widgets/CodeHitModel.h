#pragma once

#include <QAbstractTableModel>
#include <QList>

#include "catalogue/Catalogue.h"

namespace vexo::pages {

// The hits of a code search as its result list shows them: a row per hit, with the columns that
// list chose. Filled in one step, so that long results cost no widget item per row.
class CodeHitModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Column { Code, CrossCode, Brand };
    struct Heading {
        Column column;
        QString title;
    };

    explicit CodeHitModel(QList<Heading> headings, QObject* parent = nullptr);

    void setHits(QList<catalogue::CodeHit> hits);
    void clear() { setHits({}); }
    const QList<catalogue::CodeHit>& hits() const { return hits_; }
    const catalogue::CodeHit& hit(int row) const { return hits_.at(row); }
    // Every hit's text in one of the columns.
    QStringList texts(Column column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    static const QString& textOf(const catalogue::CodeHit& hit, Column column);

    QList<Heading> headings_;
    QList<catalogue::CodeHit> hits_;
};

}  // namespace vexo::pages
