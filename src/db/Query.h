#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

struct sqlite3_stmt;

namespace vexo::db {

class Conn;

// A query on a connection with replaceable SQL text. Parameters are written ":name" and set by
// position (index 0 is the first distinct name in order of first appearance). open() runs a
// SELECT and keeps the whole result (records), so the result can be browsed, counted, filtered
// and shown by a grid after the statement is reset. exec() runs a statement without a result;
// the prepared statement is kept, so a loop of bind + exec reuses it.
//
// Repeated column names get the suffixes "_1", "_2" in order.
class Query : public QObject {
    Q_OBJECT
public:
    explicit Query(Conn& conn, QObject* parent = nullptr);
    ~Query() override;

    Conn& connection() const { return conn_; }

    // Replacing the text closes the query and forgets the parameters.
    void setSql(const QString& sql);
    const QString& sql() const { return sql_; }

    int paramCount();
    void bindInt(int index, int value);
    void bindInt64(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindText(int index, const QString& value);
    void bindText(int index, const char* utf8, int bytes);  // zero copy until exec/open
    void bindBlob(int index, const QByteArray& value);
    void bindBlob(int index, const void* data, int bytes);  // zero copy until exec/open
    void bindNull(int index);

    // Runs the text as a SELECT and keeps its rows; the cursor is on the first row.
    void open();
    // Runs the text as a statement without a result (insert, update, delete, DDL).
    void exec();
    void close();
    bool isOpen() const { return open_; }

    // Cursor over the (filtered) records.
    void first() { pos_ = 0; }
    void next() { ++pos_; }
    bool eof() const { return pos_ >= recordCount(); }
    int recNo() const { return pos_; }
    void moveTo(int record) { pos_ = record; }
    int recordCount() const;

    // A text filter "column = value" (as the grids used it: "id = 42"); applied while filtered.
    void setFilter(const QString& filter);
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }

    const QStringList& columnNames() const { return columns_; }
    int columnIndex(const QString& name) const;  // -1 when absent

    // Values of the current record. An absent column throws SqlError.
    QVariant value(const QString& name) const;
    QVariant valueAt(int record, int column) const;
    QString asString(const QString& name) const;
    qint64 asInt64(const QString& name) const;
    int asInt(const QString& name) const { return static_cast<int>(asInt64(name)); }
    double asDouble(const QString& name) const;
    QByteArray asBytes(const QString& name) const;
    bool isNull(const QString& name) const;

    // Text form of a stored value, as the data-bound controls show it.
    static QString toDisplayString(const QVariant& v);

signals:
    // Emitted after open, close and filter changes, so bound views can refresh.
    void changed();

private:
    void prepare();
    void checkIndex(int index);
    void resetStatement();
    void finalize();
    int row(int record) const;
    void applyFilter();

    Conn& conn_;
    QString sql_;
    sqlite3_stmt* stmt_ = nullptr;
    quint64 generation_ = 0;
    bool open_ = false;
    QStringList columns_;
    std::vector<std::vector<QVariant>> rows_;
    std::vector<int> visible_;  // record -> row while filtered
    QString filter_;
    bool filtered_ = false;
    int pos_ = 0;
};

}  // namespace vexo::db
