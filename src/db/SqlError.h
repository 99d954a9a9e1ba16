#pragma once

#include "core/Error.h"

namespace vexo::db {

// An error of the SQL layer: the SQLite result code (primary) and the library's message, which
// is the error's message.
class SqlError : public Error {
public:
    SqlError(int code, const QString& message) : Error(message), code_(code) {}

    int code() const { return code_; }
    // The statement was broken off by Conn::interrupt() or the cancel flag.
    bool interrupted() const;
    // The file is not a database (or not with this key) or its pages do not read as one.
    bool damaged() const;
    // The disk (or the file's quota) is full.
    bool diskFull() const;

private:
    int code_;
};

}  // namespace vexo::db
