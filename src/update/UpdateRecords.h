#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace vexo::db {
class Statements;
}

// The update run's statements on the `updates` table and its report of new products; each runs
// on the run's statements and leaves committing to the caller.
namespace vexo::update::records {

enum Kind : int { utCatalogue = 1, utApplication = 2, utMedia = 3 };

// The hash of the newest row of a kind; empty when there is none.
QString latestHash(db::Statements& statement, int kind);
// The highest version time recorded for a kind; nothing when none is.
std::optional<qint64> newestVerTs(db::Statements& statement, int kind);
void insertApplication(db::Statements& statement, const QString& hash, int verTs,
                       const QString& version);
void insertPackage(db::Statements& statement, const QString& hash, int kind, int verTs);
void markLatestChecked(db::Statements& statement, int kind);

// Per product group name, the products the last catalogue import added.
struct NewProductGroup {
    QString name;
    QString count;
};
QList<NewProductGroup> newProducts(db::Statements& statement);

}  // namespace vexo::update::records
