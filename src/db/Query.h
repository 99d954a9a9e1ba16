#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

struct sqlite3_stmt;

namespace vexo::db {

class Conn;

// The rows of a result, kept after the statement is reset. Repeated column names get the
// suffixes "_1", "_2" in order.
struct Table {
    QStringList columns;
    std::vector<std::vector<QVariant>> rows;

    int rowCount() const { return static_cast<int>(rows.size()); }
    int column(const QString& name) const;  // -1 when absent (names compare without case)
    // The value of a named column ("" for an absent column or row).
    QVariant value(int row, const QString& name) const;
};

// One SQL statement on a connection, prepared once and kept until its text changes or the
// connection is reopened. Parameters are written ":name" and set by position (index 0 is the
// first distinct name in order of first appearance) and stay bound between runs.
//
// A SELECT is stepped: next() runs it and moves to each row in turn, whose values are read by
// column index (column() resolves a name once); after the last row the statement is reset and
// can run again. readAll() takes every row at once (a grid's table). exec() runs a statement
// without a result, so a loop of bind + exec reuses the prepared statement.
class Query {
public:
    explicit Query(Conn& conn);
    Query(Conn& conn, const QString& sql) : Query(conn) { setSql(sql); }
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Conn& connection() const { return conn_; }

    // Replacing the text ends a result and forgets the parameters.
    void setSql(const QString& sql);
    const QString& sql() const { return sql_; }

    int paramCount();
    void bindInt(int index, int value);
    void bindInt64(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindText(int index, const QString& value);
    void bindText(int index, const char* utf8, int bytes);  // zero copy until the statement runs
    void bindBlob(int index, const QByteArray& value);
    void bindBlob(int index, const void* data, int bytes);  // zero copy until the statement runs
    void bindNull(int index);
    // By the value's type: integers, reals, text, bytes; null for an invalid or null value.
    void bind(int index, const QVariant& value);

    // Moves to the next row of the result, running the statement first when it is not running:
    // false (and the statement reset) after the last one.
    bool next();
    // Ends a result before its last row.
    void reset();
    // Every (remaining) row, with the column names; the statement is reset after.
    Table readAll();
    // The first `limit` rows (every row when limit < 0); `more` tells whether the result had
    // others. The statement is reset after.
    Table readFirst(int limit, bool* more);
    // The result's column names, repeated ones with the suffixes "_1", "_2".
    QStringList resultColumns();
    // The index of a result column (names compare without case); SqlError when absent.
    int column(const QString& name);

    // Values of the current row by column index.
    QVariant valueOf(int column) const;
    // As the grids and labels show it: numbers as text, reals in the program's form.
    QString text(int column) const;
    qint64 int64(int column) const;
    int integer(int column) const { return static_cast<int>(int64(column)); }
    double real(int column) const;
    QByteArray bytes(int column) const;
    bool null(int column) const;

    // Runs a statement without a result (insert, update, delete, DDL).
    void exec();

private:
    void prepare();
    void checkIndex(int index);
    void checkColumn(int column) const;
    QVariant columnValue(int column) const;
    void finalize();

    Conn& conn_;
    QString sql_;
    sqlite3_stmt* stmt_ = nullptr;
    quint64 generation_ = 0;
    bool stepping_ = false;  // next() has a row
    QStringList columns_;    // of the prepared statement, resolved once
};

}  // namespace vexo::db
