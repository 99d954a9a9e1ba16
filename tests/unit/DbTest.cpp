#include <gtest/gtest.h>
#include <sqlite3.h>

#include "TestSupport.h"
#include "catalogue/Sql.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/SqlError.h"
#include "db/Text.h"

using namespace vexo;
using namespace vexo::db;

namespace {

class DbTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file(QStringLiteral("t.db"));
        test::makeCatalogue(path);
        conn.setDatabase(path);
        conn.connect();
    }
    test::TempDir dir;
    QString path;
    Conn conn;
};

TEST_F(DbTest, ParametersBindByFirstAppearanceAndRepeatedNamesShareOne) {
    Query q(conn);
    q.setSql(QStringLiteral("select :b as x, :a as y, :b as z, ':c' as w"));
    ASSERT_EQ(q.paramCount(), 2);
    q.bindText(0, QStringLiteral("first"));
    q.bindInt(1, 7);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(q.column(QStringLiteral("x"))), QStringLiteral("first"));
    EXPECT_EQ(q.integer(q.column(QStringLiteral("y"))), 7);
    EXPECT_EQ(q.text(q.column(QStringLiteral("z"))), QStringLiteral("first"));
    EXPECT_EQ(q.text(q.column(QStringLiteral("w"))), QStringLiteral(":c"));
    q.reset();
    EXPECT_THROW(q.bindInt(2, 1), SqlError);
}

TEST_F(DbTest, RepeatedColumnNamesGetSuffixes) {
    conn.execute(QStringLiteral(
        "insert into confs values (1, 0, 'Make'); insert into confs values (2, 1, 'Model');"
        "insert into confs values (3, 2, '1.6')"));
    Query q(conn);
    q.setSql(
        QStringLiteral("select c1.name, c2.name, c.name from confs c "
                       "left join confs c1 on c1.id = c.parent_id "
                       "left join confs c2 on c2.id = c1.parent_id where c.id = :id"));
    q.bindInt(0, 3);
    EXPECT_EQ(q.resultColumns(), QStringList({QStringLiteral("name"), QStringLiteral("name_1"),
                                              QStringLiteral("name_2")}));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(q.column(QStringLiteral("name"))), QStringLiteral("Model"));
    EXPECT_EQ(q.text(q.column(QStringLiteral("name_1"))), QStringLiteral("Make"));
    EXPECT_EQ(q.text(q.column(QStringLiteral("NAME_2"))), QStringLiteral("1.6"));
    EXPECT_FALSE(q.next());
}

TEST_F(DbTest, ValueKindsRoundTripAndRowsStepInOrder) {
    Query ins(conn);
    ins.setSql(QStringLiteral("insert into images (id, image) values (:a, :b)"));
    const QByteArray blob("\x00\xff\x10jpeg", 7);
    ins.bindInt64(0, 5);
    ins.bindBlob(1, blob);
    ins.exec();
    ins.bindInt64(0, 6);
    ins.bindNull(1);
    ins.exec();
    Query q(conn,
            QStringLiteral("select id, image, 2.5 as d, 'Сочи' as t from images order by id"));
    const int image = q.column(QStringLiteral("image")), d = q.column(QStringLiteral("d")),
              t = q.column(QStringLiteral("t"));
    EXPECT_THROW(q.column(QStringLiteral("missing")), SqlError);
    EXPECT_THROW(q.text(image), SqlError);  // no row yet
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.int64(0), 5);
    EXPECT_EQ(q.bytes(image), blob);
    EXPECT_DOUBLE_EQ(q.real(d), 2.5);
    EXPECT_EQ(q.text(d), QStringLiteral("2,5").replace(QLatin1Char(','), decimalSeparator()));
    EXPECT_EQ(q.text(t), QStringLiteral("Сочи"));
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.null(image));
    EXPECT_TRUE(q.text(image).isEmpty());
    EXPECT_FALSE(q.next());
    // Done, it runs again from the start; readAll() takes what is left at once.
    ASSERT_TRUE(q.next());
    const Table rest = q.readAll();
    ASSERT_EQ(rest.rowCount(), 1);
    EXPECT_EQ(rest.value(0, QStringLiteral("ID")).toInt(), 6);
    EXPECT_EQ(q.readAll().rowCount(), 2);
}

TEST_F(DbTest, TransactionStaysOpenUntilCommitOrRollback) {
    conn.execute(QStringLiteral("insert into cross_brands values (1, 'A')"));
    conn.rollback();
    Query q(conn, QStringLiteral("select count(*) from cross_brands"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.integer(0), 0);
    q.reset();
    conn.execute(QStringLiteral("insert into cross_brands values (1, 'A')"));
    conn.commit();
    conn.disconnect();
    conn.connect();
    ASSERT_TRUE(q.next());  // the statement of the old handle is dropped and prepared again
    EXPECT_EQ(q.integer(0), 1);
    q.reset();
}

TEST_F(DbTest, ErrorsCarryResultCodeAndText) {
    Query q(conn);
    q.setSql(QStringLiteral("select * from no_such_table"));
    try {
        q.next();
        FAIL();
    } catch (const SqlError& e) {
        EXPECT_EQ(e.code(), SQLITE_ERROR);
        EXPECT_TRUE(e.message().contains(QStringLiteral("no_such_table")));
    }
    conn.execute(QStringLiteral("insert into confs values (1, 0, 'a')"));
    q.setSql(QStringLiteral("insert into confs values (1, 0, 'b')"));
    try {
        q.exec();
        FAIL();
    } catch (const SqlError& e) {
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT);
    }
}

// A cancel flag set before a statement starts still stops it (an interrupt would not), and the
// connection works again once the check is removed.
TEST_F(DbTest, CancelFlagStopsStatementsStartedAfterIt) {
    const QString counting = QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000)"
        " select count(*) from n");
    std::atomic<bool> cancelled = true;
    conn.setCancelFlag(&cancelled);
    Query q(conn, counting);
    try {
        q.next();
        FAIL() << "not stopped";
    } catch (const SqlError& e) {
        EXPECT_TRUE(e.interrupted()) << e.code();
    }
    conn.setCancelFlag(nullptr);
    Query again(conn, counting);
    ASSERT_TRUE(again.next());
    EXPECT_EQ(again.integer(0), 100000);
    again.reset();
}

// The searches' statements, unchanged, are answered from their indexes: the competitor code
// from the expression index, the own codes by a scan of the code index in code order (no sort).
TEST_F(DbTest, CodeSearchesAreAnsweredFromTheirIndexes) {
    struct Case {
        const char* sql;
        const char* index;
        bool inOrder;  // no sort of what the index gives
    };
    for (const Case& c :
         {Case{catalogue::sql::kCrossSearch, "cross_codes_norm_code", false},
          Case{catalogue::sql::kCodeSearch, "COVERING INDEX products_name", true},
          Case{catalogue::sql::kOwnCodeFallback, "COVERING INDEX products_name", true}}) {
        Query q(conn);
        q.setSql(QStringLiteral("explain query plan ") + QString::fromUtf8(c.sql));
        q.bindText(0, QStringLiteral("%ABC%"));
        const int detail = q.column(QStringLiteral("detail"));
        QString plan;
        while (q.next())
            plan += q.text(detail) + QLatin1Char('\n');
        EXPECT_TRUE(plan.contains(QLatin1String(c.index))) << plan.toStdString();
        if (c.inOrder) {
            EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << plan.toStdString();
        }
    }
}

TEST_F(DbTest, MissingIndexesAreAddedOnceTheSnapshotExists) {
    conn.execute(
        QStringLiteral("drop index products_name; drop index cross_codes_norm_code;"
                       "CREATE TABLE _m_products (id INTEGER, name VARCHAR(50));"));
    conn.commit();
    ensureCatalogueIndexes(conn);
    ensureCatalogueIndexes(conn);  // a second time changes nothing
    Query q(conn);
    q.setSql(
        QStringLiteral("select group_concat(name) from (select name from sqlite_master where "
                       "type = 'index' and name in ('products_name', "
                       "'cross_codes_norm_code', '_m_products_id') order by name)"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), QStringLiteral("_m_products_id,cross_codes_norm_code,products_name"));
    q.reset();
}

}  // namespace
