/*
 * Checks how openCatalogDatabase classifies each way a catalogue file can fail to open, and how
 * CatalogueKey lets a key derived in advance stand in for the password. Each case builds its file
 * in a fresh TempDir through the TestSupport helpers, opens it through tryOpen, and compares the
 * outcome, the encrypted flag and the connection's read-only state. Later tests reuse one Conn for
 * two opens, open a reader beside the main connection through CatalogueDatabase, and pass a key by
 * pointer so the test can see whether it was cleared after a failed attempt.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <future>

#include "TestSupport.h"
#include "core/Error.h"
#include "db/CatalogueDatabase.h"
#include "db/CatalogueKey.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "db/SqlError.h"

using namespace vexo;
using namespace vexo::db;

namespace {

// Shared by the helper that builds the encrypted fixtures and by tryOpen, so an encrypted fixture
// opens only when both sides use this same value.
const QByteArray kPassword("265qkwr71");

// InitError and DbError both come from Error and are told apart only by its message text, while
// SqlLayerError stands for the SQL layer's own exception type.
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

// Turns openCatalogDatabase's exceptions into an Outcome so a whole table of cases can be compared
// with a single EXPECT_EQ, and the encrypted flag is left as the open set it, even when the open
// throws.
Outcome tryOpen(const QString& dir, bool writable, bool& encrypted, Conn& conn) {
    try {
        openCatalogDatabase(conn, dbPath(dir), !writable, encrypted, kPassword);
        return Outcome::Opened;
    } catch (const SqlError&) {
        return Outcome::SqlLayerError;
    } catch (const Error& e) {
        if (e.message() == QStringLiteral("Ошибка инициализации базы данных"))
            return Outcome::InitError;
        // Any Error other than the initialization message must carry this second text, otherwise
        // the case fails here even though DbError is still returned.
        EXPECT_EQ(e.message(), QStringLiteral("Ошибка базы данных"));
        return Outcome::DbError;
    }
}

TEST(OpenCatalog, FailureTable) {
    // The "not a database" row expects encrypted to be true, so a file of 4096 'x' bytes that does
    // not read as a plain database ends up flagged as encrypted. The wrong-password row fails with
    // DbError rather than InitError.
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
             // An empty password builds a plain file, and the extra statement then removes the
             // updates table, so the open fails with DbError.
             test::makeCatalogue(dbPath(d), {}, QStringLiteral("drop table updates"));
         },
         true, Outcome::DbError, false},
        {"read-only folder", [](const QString& d) { test::makeCatalogue(dbPath(d)); }, false,
         Outcome::Opened, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, so the "missing file" case really finds no file at
        // all.
        test::TempDir dir;
        c.make(dir.path());
        Conn conn;
        bool encrypted = false;
        EXPECT_EQ(tryOpen(dir.path(), c.writable, encrypted, conn), c.outcome);
        EXPECT_EQ(encrypted, c.encrypted);
        if (c.outcome == Outcome::Opened) {
            // The read-only state is checked only for cases that opened, because a failed open
            // leaves the connection in no defined state.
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
    // Opened with writable false, so the connection is read-only and the insert must be refused
    // with an SqlError.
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
    // The second open reuses the already open connection. Both calls must succeed and must leave
    // the data readable.
    ASSERT_EQ(tryOpen(dir.path(), true, encrypted, conn), Outcome::Opened);
    // The expected count of two shows that each open of the encrypted file adds its own
    // "encrypted=true" entry.
    EXPECT_EQ(conn.properties().count(QStringLiteral("encrypted=true")), 2);
    Query q(conn, QStringLiteral("select name from confs"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), QStringLiteral("Lada"));
    q.reset();
}

QString firstName(Conn& conn) {
    Query q(conn, QStringLiteral("select name from confs"));
    // Returns an empty QString when the table has no rows, so a failed read shows up as a mismatch
    // and not as a crash.
    return q.next() ? q.text(0) : QString();
}

// A key derived beforehand opens the file as the password does, on the first connection and on
// the reader's; one that does not fit the file, or does not open it, leaves the password to do it.
TEST(OpenCatalog, ADerivedKeyOpensTheFileInThePasswordsPlace) {
    test::TempDir dir;
    const QString path = dbPath(dir.path());
    test::makeCatalogue(path, kPassword, QStringLiteral("insert into confs values (1, 0, 'Lada')"));
    test::TempDir other;
    test::makeCatalogue(dbPath(other.path()), kPassword);

    // Derives the key for this file only, so the key from the second file made with the same
    // password must not fit this path.
    const CatalogueKey key = CatalogueKey::derive(path, kPassword);
    ASSERT_FALSE(key.isNull());
    EXPECT_TRUE(key.fits(path));
    // The raw key must not carry the password's bytes as they are.
    EXPECT_FALSE(key.raw().contains(kPassword));
    EXPECT_FALSE(CatalogueKey::derive(dbPath(other.path()), kPassword).fits(path));

    {
        SCOPED_TRACE("the key alone: the password given is wrong");
        // The promise is fulfilled before configure, so the shared future is already ready when
        // open() reads it.
        std::promise<CatalogueKey> derived;
        derived.set_value(key);
        CatalogueDatabase database;
        // The password given is wrong, so reading the row on the main connection and on the reader
        // proves that the key alone opened the file.
        database.configure(path, true, "wrong", derived.get_future().share());
        database.open();
        EXPECT_TRUE(database.encrypted());
        EXPECT_EQ(firstName(database.connection()), QStringLiteral("Lada"));
        std::unique_ptr<Conn> reader = database.openReader();
        EXPECT_EQ(firstName(*reader), QStringLiteral("Lada"));
    }
    struct Fallback {
        const char* name;
        CatalogueKey key;
        QByteArray password;
        bool opens;
    };
    // The first two rows open the file only by falling back to the right password. The last row
    // has neither a usable key nor the right password, so the open throws.
    const std::vector<Fallback> fallbacks = {
        {"another file's key, right password",
         CatalogueKey::derive(dbPath(other.path()), kPassword), kPassword, true},
        {"a wrong password's key, right password", CatalogueKey::derive(path, "wrong"), kPassword,
         true},
        {"a wrong password's key, wrong password", CatalogueKey::derive(path, "wrong"), "wrong",
         false},
    };
    for (const Fallback& f : fallbacks) {
        SCOPED_TRACE(f.name);
        CatalogueKey tried = f.key;
        Conn conn;
        bool encrypted = false;
        // The open is read-only here, since the third argument is true.
        if (f.opens) {
            openCatalogDatabase(conn, path, true, encrypted, f.password, &tried);
            EXPECT_EQ(firstName(conn), QStringLiteral("Lada"));
        } else {
            EXPECT_THROW(openCatalogDatabase(conn, path, true, encrypted, f.password, &tried),
                         Error);
        }
        EXPECT_TRUE(encrypted);
        // A key that fitted but did not open the file is not offered to the reader.
        EXPECT_EQ(tried.isNull(), f.key.fits(path));
    }
}

TEST(OpenCatalog, APlainOrMissingFileHasNoDerivedKey) {
    test::TempDir dir;
    // No key is derived for a file that is absent, nor for one that exists but is not encrypted.
    EXPECT_TRUE(CatalogueKey::derive(dbPath(dir.path()), kPassword).isNull());
    test::makeCatalogue(dbPath(dir.path()));
    EXPECT_TRUE(CatalogueKey::derive(dbPath(dir.path()), kPassword).isNull());
}

}  // namespace
