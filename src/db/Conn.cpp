/*
 * Wraps one sqlite3 handle: opens it with flags from the read-only and create settings, and turns
 * failing result codes into SqlError. While auto-commit is off it keeps a transaction open, begun
 * after connect and again after each commit or rollback. A mutex guards only the handle pointer,
 * for interrupt(). Each disconnect bumps a generation counter that Query compares before reusing a
 * prepared statement.
 */
#include "db/Conn.h"

#include <sqlite3.h>

#include "db/SqlError.h"

namespace vexo::db {

Conn::~Conn() {
    disconnect();
}

void Conn::raise(int rc) const {
    // The low byte is the primary code: an extended code such as 266 (SQLITE_IOERR_READ) becomes
    // 10 (SQLITE_IOERR).
    const int primary = rc & 0xff;
    QString text =
        db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (text.isEmpty())
        text = QString::fromUtf8(sqlite3_errstr(rc));
    throw SqlError(primary, text);
}

void Conn::connect() {
    if (db_)
        return;
    const int flags = readOnly_ ? SQLITE_OPEN_READONLY
                                : SQLITE_OPEN_READWRITE | (create_ ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    const QByteArray path = path_.toUtf8();
    const int rc = sqlite3_open_v2(path.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString text =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        // A failed open can still return a handle holding the message; it is closed after the text
        // is taken.
        sqlite3_close_v2(db);
        throw SqlError(rc & 0xff, text);
    }
    {
        std::lock_guard lock(handleMutex_);
        db_ = db;
    }
    begin();
}

void Conn::disconnect() {
    if (!db_)
        return;
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // Queries still holding statements of this handle finalize them lazily (generation bump);
    // close_v2 keeps the handle as a zombie until they do.
    std::lock_guard lock(handleMutex_);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    // A Query whose stored generation no longer matches finalizes and prepares anew on its next
    // use.
    ++generation_;
}

void Conn::reconnect() {
    disconnect();
    connect();
}

void Conn::key(const QByteArray& password) {
    if (!db_)
        raise(SQLITE_MISUSE);
    const int rc = sqlite3_key(db_, password.constData(), static_cast<int>(password.size()));
    if (rc != SQLITE_OK)
        raise(rc);
}

void Conn::exec8(const char* sql) {
    if (!db_)
        throw SqlError(SQLITE_MISUSE, QStringLiteral("Database is not connected"));
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString text = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw SqlError(rc & 0xff, text);
    }
}

void Conn::begin() {
    if (!autoCommit_ && sqlite3_get_autocommit(db_))
        exec8("BEGIN");
}

void Conn::commit() {
    if (!db_)
        return;
    if (!sqlite3_get_autocommit(db_))
        exec8("COMMIT");
    begin();
}

void Conn::beginWrite() {
    if (!db_)
        raise(SQLITE_MISUSE);
    if (!sqlite3_get_autocommit(db_))
        exec8("ROLLBACK");
    exec8("BEGIN IMMEDIATE");
}

void Conn::rollback() {
    if (!db_)
        return;
    if (!sqlite3_get_autocommit(db_))
        exec8("ROLLBACK");
    begin();
}

void Conn::setAutoCommit(bool on) {
    if (on == autoCommit_)
        return;
    autoCommit_ = on;
    if (!db_)
        return;
    if (on) {
        // Leaving the always-open transaction commits it, so its changes are kept.
        if (!sqlite3_get_autocommit(db_))
            exec8("COMMIT");
    } else {
        begin();
    }
}

void Conn::interrupt() {
    std::lock_guard lock(handleMutex_);
    if (db_)
        sqlite3_interrupt(db_);
}

void Conn::setCancelFlag(const std::atomic<bool>* cancelled) {
    if (!db_)
        return;
    if (!cancelled) {
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
        return;
    }
    // The check runs every 1000 virtual-machine steps, and a non-zero return stops the statement
    // with SQLITE_INTERRUPT. It belongs to the current handle, so after a reconnect the new handle
    // has no check.
    sqlite3_progress_handler(
        db_, 1000,
        [](void* flag) -> int {
            return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
        },
        const_cast<std::atomic<bool>*>(cancelled));
}

void Conn::execute(const QString& sql) {
    exec8(sql.toUtf8().constData());
}

void Conn::setBusyTimeout(int ms) {
    if (db_)
        sqlite3_busy_timeout(db_, ms);
}

void Conn::setCacheSizeKiB(int kib) {
    exec8(QStringLiteral("PRAGMA cache_size = -%1").arg(kib).toUtf8().constData());
}

}  // namespace vexo::db
