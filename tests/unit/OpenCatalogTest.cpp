#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "TestSupport.h"
#include "core/Error.h"
#include "db/CatalogueDatabase.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "db/SqlError.h"

using namespace vexo;
using namespace vexo::db;

namespace {

const QByteArray kPassword("265qkwr71");

enum class Outcome { Opened, InitError, DbError, SqlLayerError };

struct Case {
    const char* name;
    std::function<void(const QString& dir)> make;
    bool writable;
    Outcome outcome;
    bool encrypted;
};

QString dbPath(const QString& dir) {
    return QDir(dir).filePath(QStringLiteral("vexo.db"));
}

Outcome tryOpen(const QString& dir, bool writable, bool& encrypted, Conn& conn) {
    try {
        openCatalogDatabase(conn, dbPath(dir), !writable, encrypted, kPassword);
        return Outcome::Opened;
    } catch (const SqlError&) {
        return Outcome::SqlLayerError;
    } catch (const Error& e) {
        if (e.message() == QStringLiteral("Ошибка инициализации базы данных"))
            return Outcome::InitError;
        EXPECT_EQ(e.message(), QStringLiteral("Ошибка базы данных"));
        return Outcome::DbError;
    }
}

TEST(OpenCatalog, FailureTable) {
    const std::vector<Case> cases = {
        {"missing file", [](const QString&) {}, true, Outcome::InitError, false},
        {"plain file", [](const QString& d) { test::makeCatalogue(dbPath(d)); }, true,
         Outcome::Opened, false},
        {"encrypted, right password",
         [](const QString& d) { test::makeCatalogue(dbPath(d), kPassword); }, true, Outcome::Opened,
         true},
        {"encrypted, wrong password",
         [](const QString& d) { test::makeCatalogue(dbPath(d), QByteArray("other")); }, true,
         Outcome::DbError, true},
        {"not a database",
         [](const QString& d) { test::writeFile(dbPath(d), QByteArray(4096, 'x')); }, true,
         Outcome::DbError, true},
        {"no updates table",
         [](const QString& d) {
             test::makeCatalogue(dbPath(d), {}, QStringLiteral("drop table updates"));
         },
         true, Outcome::DbError, false},
        {"read-only folder", [](const QString& d) { test::makeCatalogue(dbPath(d)); }, false,
         Outcome::Opened, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        c.make(dir.path());
        Conn conn;
        bool encrypted = false;
        EXPECT_EQ(tryOpen(dir.path(), c.writable, encrypted, conn), c.outcome);
        EXPECT_EQ(encrypted, c.encrypted);
        if (c.outcome == Outcome::Opened) {
            EXPECT_EQ(conn.readOnly(), !c.writable);
        }
    }
}

TEST(OpenCatalog, ReadOnlyConnectionRefusesWrites) {
    test::TempDir dir;
    test::makeCatalogue(dbPath(dir.path()));
    Conn conn;
    bool encrypted = false;
    ASSERT_EQ(tryOpen(dir.path(), false, encrypted, conn), Outcome::Opened);
    EXPECT_THROW(conn.execute(QStringLiteral("insert into confs values (1, 0, 'x')")), SqlError);
}

TEST(OpenCatalog, SecondCallOnOpenConnectionReopensEncryptedFile) {
    test::TempDir dir;
    test::makeCatalogue(dbPath(dir.path()), kPassword,
                        QStringLiteral("insert into confs values (1, 0, 'Lada')"));
    Conn conn;
    bool encrypted = false;
    ASSERT_EQ(tryOpen(dir.path(), true, encrypted, conn), Outcome::Opened);
    ASSERT_TRUE(encrypted);
    ASSERT_EQ(tryOpen(dir.path(), true, encrypted, conn), Outcome::Opened);
    EXPECT_EQ(conn.properties().count(QStringLiteral("encrypted=true")), 2);
    Query q(conn, QStringLiteral("select name from confs"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), QStringLiteral("Lada"));
    q.reset();
}

}  // namespace
