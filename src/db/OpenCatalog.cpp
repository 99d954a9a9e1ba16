/*
 * Opens the catalogue file in the program's folder, read-only when that folder cannot be written,
 * and proves it readable with the probe query. A file that SQLite rejects as not a database is
 * reopened, keyed with the password and probed again.
 */
#include "db/OpenCatalog.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

#include "db/Conn.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/SqlError.h"

namespace vexo::db {

namespace {

bool probe(Query& q) {
    q.setSql(QString::fromLatin1(kProbeSql));
    q.open();
    return true;
}

}  // namespace

void openCatalogDatabase(Conn& conn, Query& probeQuery, const QString& programDir,
                         bool programDirWritable, bool& encrypted, const QByteArray& password) {
    const QString path = QDir(programDir).filePath(QString::fromLatin1(kCatalogueFileName));
    if (!QFileInfo::exists(path))
        throw Error(QStringLiteral("Ошибка инициализации базы данных"));

    conn.setDatabase(path);
    conn.setReadOnly(!programDirWritable);
    conn.connect();

    bool ok = false;
    if (!encrypted) {
        try {
            ok = probe(probeQuery);
        } catch (const SqlError& e) {
            // Only SQLITE_NOTADB marks the file encrypted; any other failure leaves ok false and
            // ends in the second user text.
            if (e.code() == SQLITE_NOTADB)
                encrypted = true;
        }
    }
    if (encrypted && !ok) {
        conn.reconnect();
        conn.properties().append(QStringLiteral("encrypted=true"));
        try {
            conn.key(password);
            ok = probe(probeQuery);
        } catch (const SqlError&) {
            ok = false;
        }
    }
    // The probe's statement is closed whether or not it succeeded, before the error is thrown or
    // the cache set.
    probeQuery.close();
    if (!ok)
        throw Error(QStringLiteral("Ошибка базы данных"));
    conn.setCacheSizeKiB(kCatalogueCacheKiB);
}

}  // namespace vexo::db
