#include "db/SqlError.h"

#include <sqlite3.h>

namespace vexo::db {

bool SqlError::interrupted() const {
    return code_ == SQLITE_INTERRUPT;
}

bool SqlError::damaged() const {
    return code_ == SQLITE_NOTADB || code_ == SQLITE_CORRUPT;
}

SqlError::SqlError(int code, const QString& message)
    : std::runtime_error(message.toStdString()), code_(code), message_(message) {}

}  // namespace vexo::db
