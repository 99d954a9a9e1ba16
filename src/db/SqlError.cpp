/*
 * Tests the stored SQLite primary result code against the codes for interruption, a full disk and
 * a damaged file.
 */
#include "db/SqlError.h"

#include <sqlite3.h>

namespace vexo::db {

bool SqlError::interrupted() const {
    return code_ == SQLITE_INTERRUPT;
}

bool SqlError::diskFull() const {
    return code_ == SQLITE_FULL;
}

bool SqlError::damaged() const {
    return code_ == SQLITE_NOTADB || code_ == SQLITE_CORRUPT;
}

}  // namespace vexo::db
