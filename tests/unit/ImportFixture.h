/*
 * Gives each import test its own SQLite catalogue file, seeded with kSeedSql unless a test reopens
 * with other SQL, plus a connection to it and a FakeHost that records progress and drives
 * cancellation. catalogue() and media() run the two imports on these, and dump(), committedDump()
 * and value() read the result back. failureOf() sorts the exception an import throws into a
 * Failure.
 */
#pragma once

// The fixture and helpers the import tests share.

#include <gtest/gtest.h>

#include <QVariant>
#include <ostream>

#include "ImportTestSupport.h"
#include "TestSupport.h"
#include "core/Error.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "db/SqlError.h"
#include "import/ImportHost.h"

namespace vexo::test {

// A catalogue with one row in every table and a snapshot from an earlier import.
inline const char* const kSeedSql =
    "insert into confs values (1, 0, 'Old make');"
    "insert into conf_details values (1, 1, 'E', 'M', 90, 66.2, 'p', 10, 20);"
    "insert into products values (1, 'OLD-1', 's', 'c', 'd', 1, NULL, NULL, NULL);"
    "insert into products values (2, 'OLD-2', 's', 'c', 'd', NULL, NULL, NULL, NULL);"
    "insert into prod_groups values (1, 'G', 'GL', 'gd', 'gdl', 'gp', 1);"
    "insert into prod_conf_group values (1, 1, 1, 1, 'x');"
    "insert into cross_brands values (1, 'B');"
    "insert into cross_codes values (1, 1, 1, 'C-1');"
    "insert into images values (1, x'0102'), (2, x'03');"
    "CREATE TABLE _m_products (id INTEGER, name VARCHAR(50));"
    "insert into _m_products values (7, 'SNAP');";

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }
    // Each call opens a fresh file, c1.db, c2.db and so on; an empty extraSql leaves out the seed,
    // _m_products included.
    void open(const QString& extraSql = QString::fromUtf8(kSeedSql)) {
        conn.disconnect();
        path = dir.file(QStringLiteral("c%1.db").arg(++files));
        makeCatalogue(path, {}, extraSql);
        conn.setDatabase(path);
        conn.connect();
    }
    // As the tests use them, catalogue() returns the rows written, media() 0 on success, and both
    // -1 when the host cancels.
    int catalogue(const QByteArray& doc) { return import::importCatalogue(conn, doc, host); }
    int media(const QByteArray& doc) { return import::importMedia(conn, doc, host); }
    QString dump() { return dumpTables(conn); }
    QVariant value(const QString& sql) {
        db::Query q(conn, sql);
        return q.next() ? q.valueOf(0) : QVariant();
    }
    // Rows survive a reconnect only when committed.
    QString committedDump() {
        conn.reconnect();
        return dump();
    }

    TempDir dir;
    QString path;
    int files = 0;
    db::Conn conn;
    // Reset with host = {} between runs; it records positions and showWaiting and holds
    // cancelAfter and last.
    FakeHost host;
};

inline QByteArray doc(const QByteArray& tables) {
    return "<catalogue>" + tables + "</catalogue>";
}

inline QByteArray mediaDoc(const QByteArray& pictures) {
    return "<media>\n" + pictures + "</media>";
}

// How the update run tells failures apart: a document that does not parse, a value of the
// wrong form, a database error.
enum class Failure { None, Parse, Value, Sql };

// Lets gtest print a Failure by name; the names follow the enum's order.
inline void PrintTo(Failure f, std::ostream* os) {
    static const char* const names[] = {"no failure", "parse error", "value error", "SQL error"};
    *os << names[int(f)];
}

// Handlers are tried in order, so XmlError and SqlError are told apart before the general
// vexo::Error; anything else propagates. message is filled only for parse and value faults.
template <class F>
Failure failureOf(F&& run, QString* message = nullptr) {
    try {
        run();
        return Failure::None;
    } catch (const import::XmlError& e) {
        if (message)
            *message = e.message();
        return Failure::Parse;
    } catch (const db::SqlError&) {
        return Failure::Sql;
    } catch (const vexo::Error& e) {
        if (message)
            *message = e.message();
        return Failure::Value;
    }
}

}  // namespace vexo::test
