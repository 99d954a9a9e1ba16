#pragma once

#include <QByteArray>
#include <QString>

namespace vexo::db {

class Conn;
class Query;

inline constexpr const char* kCatalogueFileName = "vexo.db";
inline constexpr const char* kProbeSql = "select id from updates limit 1";

// Opens (and, when it is encrypted, unlocks) the catalogue "vexo.db" in programDir on conn,
// proving it readable with the probe on probeQuery. Runs again on an open connection after a
// compaction. Raises vexo::Error with the two user texts, or SqlError when connecting fails.
// `encrypted` keeps the outcome of the first probe for the run.
void openCatalogDatabase(Conn& conn, Query& probeQuery, const QString& programDir,
                         bool programDirWritable, bool& encrypted, const QByteArray& password);

// Page cache that holds the pages' working set instead of SQLite's default 2 MB.
inline constexpr int kCatalogueCacheKiB = 64 * 1024;

}  // namespace vexo::db
