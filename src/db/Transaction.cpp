/*
 * CacheBoost raises a connection's page cache to at least 64 MiB for its lifetime and puts back
 * the previous cache_size value in its destructor; rollbackQuietly drops any exception the
 * rollback throws.
 */
#include "db/Transaction.h"

#include <sqlite3.h>

#include <QByteArray>

#include "db/Conn.h"

namespace vexo::db {

namespace {

// Enough cache for the catalogue's indexes, so inserts do not re-read index pages.
constexpr long long kBulkCacheKiB = 64 * 1024;

}  // namespace

CacheBoost::CacheBoost(Conn& conn) : conn_(conn) {
    sqlite3* db = conn.handle();
    if (!db)
        return;
    auto pragma = [db](const char* sql, long long& v) {
        sqlite3_stmt* st = nullptr;
        bool ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
                  sqlite3_step(st) == SQLITE_ROW;
        if (ok)
            v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return ok;
    };
    long long pageSize = 0;
    if (!pragma("PRAGMA cache_size", old_) || !pragma("PRAGMA page_size", pageSize))
        return;
    // A negative cache_size is in KiB and a positive one in pages: 2000 pages of 4096 bytes give
    // 8000 KiB, below the target, so the cache is raised.
    const long long kib = old_ < 0 ? -old_ : old_ * pageSize / 1024;
    if (kib >= kBulkCacheKiB)
        return;
    conn.setCacheSizeKiB(int(kBulkCacheKiB));
    changed_ = true;
}

CacheBoost::~CacheBoost() {
    if (!changed_ || !conn_.handle())
        return;
    // The raw old value is restored, so a page count stays a page count.
    const QByteArray sql = "PRAGMA cache_size = " + QByteArray::number(old_);
    sqlite3_exec(conn_.handle(), sql.constData(), nullptr, nullptr, nullptr);
}

void rollbackQuietly(Conn& conn) noexcept {
    try {
        conn.rollback();
    } catch (...) {
    }
}

}  // namespace vexo::db
