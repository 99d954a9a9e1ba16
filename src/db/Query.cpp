/*
 * Runs one SQL statement on a Conn, through a statement prepared on first use and again whenever
 * the connection's generation has changed since. Parameters are bound by zero-based index, and
 * rows are stepped with next() or exec(). The typed getters read the current row, converting
 * between SQLite's storage classes. readFirst() and readAll() copy rows into a Table of QVariants.
 */
#include "db/Query.h"

#include <sqlite3.h>

#include <QHash>

#include "db/Conn.h"
#include "db/SqlError.h"
#include "db/Text.h"

namespace vexo::db {

// Column names compare without case; -1 when none matches.
int Table::column(const QString& name) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Table::value(int row, const QString& name) const {
    const int c = column(name);
    // A missing column or a row out of range gives a null QVariant rather than an error.
    if (c < 0 || row < 0 || row >= rowCount())
        return {};
    return rows[row][c];
}

Query::Query(Conn& conn) : conn_(conn) {}

Query::~Query() {
    finalize();
}

void Query::finalize() {
    if (stmt_) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

void Query::setSql(const QString& sql) {
    // The statement is finalized here and prepared from the new text on its next use.
    finalize();
    stepping_ = false;
    sql_ = sql;
}

void Query::prepare() {
    // A statement from a handle since closed cannot be stepped, so it is dropped and prepared on
    // the new handle.
    if (stmt_ && generation_ != conn_.generation()) {
        finalize();
        stepping_ = false;
    }
    if (stmt_)
        return;
    if (!conn_.connected())
        throw SqlError(SQLITE_MISUSE, QStringLiteral("Database is not connected"));
    // Only the first statement in sql_ is prepared; the length is in bytes, two per UTF-16 unit.
    const int rc =
        sqlite3_prepare16_v2(conn_.handle(), sql_.utf16(),
                             static_cast<int>(sql_.size() * sizeof(char16_t)), &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        finalize();
        conn_.raise(rc);
    }
    // Text that is empty or only a comment prepares to no statement.
    if (!stmt_)
        throw SqlError(SQLITE_MISUSE, QStringLiteral("Empty statement"));
    generation_ = conn_.generation();
    const int n = sqlite3_column_count(stmt_);
    QHash<QString, int> seen;
    columns_.clear();
    columns_.reserve(n);
    for (int i = 0; i < n; ++i) {
        QString name =
            QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_name16(stmt_, i)));
        // Repeated names get a count suffix, compared without case: "id, ID, name" becomes "id",
        // "ID_1", "name", so each stays findable by column().
        const QString key = name.toLower();
        const int count = seen.value(key, 0);
        seen.insert(key, count + 1);
        if (count > 0)
            name += QLatin1Char('_') + QString::number(count);
        columns_.append(name);
    }
}

int Query::paramCount() {
    prepare();
    return sqlite3_bind_parameter_count(stmt_);
}

void Query::checkIndex(int index) {
    prepare();
    // Indexes are zero-based here and one-based in SQLite, hence the +1 in each bind: with two
    // parameters, 0 and 1 are valid and 2 throws SQLITE_RANGE.
    if (index < 0 || index >= sqlite3_bind_parameter_count(stmt_))
        throw SqlError(SQLITE_RANGE, QStringLiteral("Parameter index %1 out of range").arg(index));
}

#define VEXO_BIND(call)        \
    do {                       \
        checkIndex(index);     \
        const int rc = (call); \
        if (rc != SQLITE_OK)   \
            conn_.raise(rc);   \
    } while (0)

void Query::bindInt(int index, int value) {
    VEXO_BIND(sqlite3_bind_int(stmt_, index + 1, value));
}
void Query::bindInt64(int index, qint64 value) {
    VEXO_BIND(sqlite3_bind_int64(stmt_, index + 1, value));
}
void Query::bindDouble(int index, double value) {
    VEXO_BIND(sqlite3_bind_double(stmt_, index + 1, value));
}
void Query::bindText(int index, const QString& value) {
    // A null QString is bound as empty text, not as NULL; SQLITE_TRANSIENT makes SQLite copy the
    // characters.
    VEXO_BIND(sqlite3_bind_text16(
        stmt_, index + 1,
        value.isNull() ? static_cast<const void*>(u"") : static_cast<const void*>(value.utf16()),
        static_cast<int>(value.size() * sizeof(char16_t)), SQLITE_TRANSIENT));
}
void Query::bindText(int index, const char* utf8, int bytes) {
    // With SQLITE_STATIC SQLite keeps the pointer, so the buffer must outlive the binding; a
    // negative length reads up to the terminating zero.
    VEXO_BIND(sqlite3_bind_text(stmt_, index + 1, utf8 ? utf8 : "", bytes, SQLITE_STATIC));
}
void Query::bindBlob(int index, const QByteArray& value) {
    VEXO_BIND(sqlite3_bind_blob(stmt_, index + 1, value.constData(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
}
void Query::bindBlob(int index, const void* data, int bytes) {
    // As with text, SQLITE_STATIC leaves the bytes owned by the caller until the parameter is
    // rebound or the statement finalized.
    VEXO_BIND(sqlite3_bind_blob(stmt_, index + 1, data ? data : "", bytes, SQLITE_STATIC));
}
void Query::bindNull(int index) {
    VEXO_BIND(sqlite3_bind_null(stmt_, index + 1));
}

#undef VEXO_BIND

void Query::bind(int index, const QVariant& value) {
    if (value.isNull()) {
        bindNull(index);
        return;
    }
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::Bool:
            // Bool goes in as an integer, with true as 1.
            bindInt64(index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            bindDouble(index, value.toDouble());
            break;
        case QMetaType::QByteArray:
            bindBlob(index, value.toByteArray());
            break;
        default:
            // Every other type, dates included, is bound as its QVariant text.
            bindText(index, value.toString());
    }
}

bool Query::next() {
    prepare();
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        stepping_ = true;
        return true;
    }
    stepping_ = false;
    // When the rows run out or a step fails, the statement is reset so the next call runs it from
    // the start; the error is raised after the reset.
    sqlite3_reset(stmt_);
    if (rc != SQLITE_DONE)
        conn_.raise(rc);
    return false;
}

void Query::reset() {
    stepping_ = false;
    if (stmt_)
        sqlite3_reset(stmt_);
}

Table Query::readAll() {
    return readFirst(-1, nullptr);
}

Table Query::readFirst(int limit, bool* more) {
    Table t;
    t.columns = resultColumns();
    const int n = static_cast<int>(t.columns.size());
    bool left = false;
    while (next()) {
        // One row past the limit is stepped to learn whether more exist: with limit 2 and three
        // rows, the third sets more and is not stored. A limit of -1 keeps every row.
        if (limit >= 0 && t.rowCount() == limit) {
            left = true;
            reset();
            break;
        }
        std::vector<QVariant> row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.push_back(columnValue(i));
        t.rows.push_back(std::move(row));
    }
    if (more)
        *more = left;
    return t;
}

QStringList Query::resultColumns() {
    prepare();
    return columns_;
}

int Query::column(const QString& name) {
    prepare();
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    // Unlike Table::column, a missing name throws.
    throw SqlError(SQLITE_ERROR, QStringLiteral("Field %1 not found").arg(name));
}

void Query::checkColumn(int column) const {
    // A getter needs a current row from next(); after the last row or a reset it throws.
    if (!stepping_)
        throw SqlError(SQLITE_MISUSE, QStringLiteral("No current row"));
    if (column < 0 || column >= columns_.size())
        throw SqlError(SQLITE_RANGE, QStringLiteral("Column %1 out of range").arg(column));
}

QVariant Query::columnValue(int i) const {
    switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            return static_cast<qlonglong>(sqlite3_column_int64(stmt_, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt_, i);
        case SQLITE_TEXT: {
            // The catalogue stores UTF-8: converting it here is cheaper than having SQLite
            // convert each value to UTF-16 first.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
            return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, i));
        }
        case SQLITE_BLOB: {
            const void* p = sqlite3_column_blob(stmt_, i);
            return QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt_, i));
        }
        default:
            // SQL NULL becomes an invalid QVariant.
            return {};
    }
}

QVariant Query::valueOf(int column) const {
    checkColumn(column);
    return columnValue(column);
}

QString Query::text(int column) const {
    checkColumn(column);
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_INTEGER:
            return QString::number(sqlite3_column_int64(stmt_, column));
        case SQLITE_FLOAT:
            return formatFloat(sqlite3_column_double(stmt_, column));
        case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
            return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, column));
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
            // Each byte of a blob becomes one Latin-1 character.
            return QString::fromLatin1(p, sqlite3_column_bytes(stmt_, column));
        }
        default:
            return QString();
    }
}

qint64 Query::int64(int column) const {
    checkColumn(column);
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_INTEGER:
            return sqlite3_column_int64(stmt_, column);
        case SQLITE_NULL:
            return 0;
        case SQLITE_TEXT:
            // Text is parsed after trimming: " 42 " gives 42, and text that is not a number gives
            // 0.
            return text(column).trimmed().toLongLong();
        default:
            return columnValue(column).toLongLong();
    }
}

double Query::real(int column) const {
    checkColumn(column);
    return columnValue(column).toDouble();
}

QByteArray Query::bytes(int column) const {
    checkColumn(column);
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            // For text the blob pointer yields its stored bytes, so text comes back as its UTF-8
            // bytes.
            const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
            return QByteArray(p, sqlite3_column_bytes(stmt_, column));
        }
        case SQLITE_NULL:
            return QByteArray();
        default:
            // Numbers are returned as the UTF-8 of their text form, 42 as "42".
            return text(column).toUtf8();
    }
}

bool Query::null(int column) const {
    checkColumn(column);
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

void Query::exec() {
    // A loop of bind + exec keeps the prepared statement; only an open result is dropped.
    stepping_ = false;
    prepare();
    int rc;
    do {
        rc = sqlite3_step(stmt_);
    } while (rc == SQLITE_ROW);
    // Reset leaves the bound values in place, so a loop needs to bind only what changes.
    sqlite3_reset(stmt_);
    if (rc != SQLITE_DONE)
        conn_.raise(rc);
}

}  // namespace vexo::db
