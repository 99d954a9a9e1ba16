#pragma once

#include <QString>
#include <stdexcept>

namespace vexo::db {

// An error of the SQL layer: the SQLite result code (primary) and the library's message.
class SqlError : public std::runtime_error {
public:
    SqlError(int code, const QString& message);

    int code() const { return code_; }
    // The statement was broken off by Conn::interrupt().
    bool interrupted() const;
    // The file is not a database (or not with this key) or its pages do not read as one.
    bool damaged() const;
    const QString& message() const { return message_; }

private:
    int code_;
    QString message_;
};

}  // namespace vexo::db
