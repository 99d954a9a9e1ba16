#include "db/SqlError.h"

namespace vexo::db {

SqlError::SqlError(int code, const QString& message)
    : std::runtime_error(message.toStdString()), code_(code), message_(message) {}

}  // namespace vexo::db
