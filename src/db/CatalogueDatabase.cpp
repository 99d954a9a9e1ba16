#include "db/CatalogueDatabase.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include "core/Error.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/SqlError.h"

namespace vexo::db {

namespace {

void probe(Conn& conn) {
    Query q(conn, QString::fromLatin1(kProbeSql));
    q.next();
}

}  // namespace

bool isPlainDatabaseFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return true;  // let SQLite say what is wrong with it
    const QByteArray head = f.read(16);
    return head.isEmpty() || head == QByteArrayLiteral("SQLite format 3\0");
}

void openCatalogDatabase(Conn& conn, const QString& path, bool readOnly, bool& encrypted,
                         const QByteArray& password) {
    if (!QFileInfo::exists(path))
        throw Error(QStringLiteral("Ошибка инициализации базы данных"));

    conn.setDatabase(path);
    conn.setReadOnly(readOnly);
    conn.connect();

    // An encrypted file is keyed before its first read: a journal left by a writer that died is
    // rolled back on that read, and played without the key it would be written as garbage.
    if (!encrypted && !isPlainDatabaseFile(path))
        encrypted = true;
    bool ok = false;
    if (!encrypted) {
        try {
            probe(conn);
            ok = true;
        } catch (const SqlError& e) {
            if (e.code() == SQLITE_NOTADB)
                encrypted = true;
        }
    }
    if (encrypted && !ok) {
        conn.reconnect();
        conn.properties().append(QStringLiteral("encrypted=true"));
        try {
            conn.key(password);
            probe(conn);
            ok = true;
        } catch (const SqlError&) {
            ok = false;
        }
    }
    if (!ok)
        throw Error(QStringLiteral("Ошибка базы данных"));
    conn.setCacheSizeKiB(kCatalogueCacheKiB);
    // A reader on another connection may hold its lock for a moment.
    conn.setBusyTimeout(kBusyTimeoutMs);
    // A catalogue written before an index was added gets it (once: later they exist).
    if (!readOnly)
        ensureCatalogueIndexes(conn);
}

std::unique_ptr<Conn> CatalogueDatabase::openReader() const {
    auto reader = std::make_unique<Conn>();
    reader->setAutoCommit(true);
    reader->setDatabase(path_);
    reader->setReadOnly(true);
    reader->connect();
    if (encrypted_)
        reader->key(password_);
    reader->setBusyTimeout(kBusyTimeoutMs);
    return reader;
}

}  // namespace vexo::db
