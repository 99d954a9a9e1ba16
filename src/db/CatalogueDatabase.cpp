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

// Keys conn with the derived key when it fits the file, else (or when it does not open it)
// with the password; the connection is fresh before each key.
void unlock(Conn& conn, const QString& path, const QByteArray& password, CatalogueKey* key) {
    if (key && key->fits(path)) {
        try {
            conn.key(key->raw());
            probe(conn);
            return;
        } catch (const SqlError&) {
            *key = {};
            conn.reconnect();
        }
    }
    conn.key(password);
    probe(conn);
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
                         const QByteArray& password, CatalogueKey* key) {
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
            unlock(conn, path, password, key);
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

void CatalogueDatabase::open() {
    if (derivedKey_.valid()) {
        key_ = derivedKey_.get();
        derivedKey_ = {};
    }
    openCatalogDatabase(conn_, path_, readOnly_, encrypted_, password_, &key_);
}

std::unique_ptr<Conn> CatalogueDatabase::openReader() const {
    auto reader = std::make_unique<Conn>();
    reader->setAutoCommit(true);
    reader->setDatabase(path_);
    reader->setReadOnly(true);
    reader->connect();
    if (encrypted_)
        reader->key(key_.fits(path_) ? key_.raw() : password_);
    reader->setBusyTimeout(kBusyTimeoutMs);
    return reader;
}

std::unique_ptr<Conn> CatalogueDatabase::openWriter() const {
    auto writer = std::make_unique<Conn>();
    writer->setDatabase(path_);
    writer->connect();
    if (encrypted_)
        writer->key(key_.fits(path_) ? key_.raw() : password_);
    writer->setBusyTimeout(kBusyTimeoutMs);
    return writer;
}

}  // namespace vexo::db
