#pragma once

#include <QByteArray>
#include <QString>
#include <future>
#include <memory>

#include "db/CatalogueKey.h"
#include "db/Conn.h"

namespace vexo::db {

inline constexpr const char* kCatalogueFileName = "vexo.db";
inline constexpr const char* kProbeSql = "select id from updates limit 1";

// How long a connection waits for another's lock (a background reader) before failing as busy.
inline constexpr int kBusyTimeoutMs = 5000;

// Page cache that holds the pages' working set instead of SQLite's default 2 MB.
inline constexpr int kCatalogueCacheKiB = 64 * 1024;

// True when the file begins as an unencrypted SQLite database does; an encrypted file has no
// such header. Read without SQLite, so that nothing (a journal's rollback) happens unkeyed.
bool isPlainDatabaseFile(const QString& path);

// Opens (and, when it is encrypted, unlocks) the catalogue file at `path` on conn, proving it
// readable with the probe. Runs again on an open connection after a compaction. Raises
// vexo::Error with the two user texts, or SqlError when connecting fails. `encrypted` keeps the
// outcome of the first probe for the run. A key derived beforehand (`key`, may be null) is tried
// before the password when it fits the file, and dropped when it does not open it.
void openCatalogDatabase(Conn& conn, const QString& path, bool readOnly, bool& encrypted,
                         const QByteArray& password, CatalogueKey* key = nullptr);

// The catalogue file and the program's one connection to it, used by one thread at a time: the
// windows, or the update run while its window keeps them away.
class CatalogueDatabase {
public:
    CatalogueDatabase() = default;
    CatalogueDatabase(QString path, bool readOnly, QByteArray password) {
        configure(std::move(path), readOnly, std::move(password));
    }
    // Which file, how, and with which key; before the first opening. The key may still be
    // being derived from the password (CatalogueKey): the first opening waits for it.
    void configure(QString path, bool readOnly, QByteArray password,
                   std::shared_future<CatalogueKey> derivedKey = {}) {
        path_ = std::move(path);
        readOnly_ = readOnly;
        password_ = std::move(password);
        derivedKey_ = std::move(derivedKey);
    }

    // The first opening, and the reopening after a compaction.
    void open();

    Conn& connection() { return conn_; }

    // A second, read-only connection to the same file, for reading on another thread while this
    // one is idle. It holds no transaction between statements. Call after open().
    std::unique_ptr<Conn> openReader() const;
    // A connection of its own that writes (in a transaction it commits), for work off the
    // window's thread while the window's connection holds no lock.
    std::unique_ptr<Conn> openWriter() const;
    const QString& path() const { return path_; }
    bool readOnly() const { return readOnly_; }
    bool encrypted() const { return encrypted_; }

private:
    Conn conn_;
    QString path_;
    bool readOnly_ = false;
    QByteArray password_;
    std::shared_future<CatalogueKey> derivedKey_;
    CatalogueKey key_;
    bool encrypted_ = false;
};

}  // namespace vexo::db
