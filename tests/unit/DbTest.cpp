#include <gtest/gtest.h>
#include <sqlite3.h>

#include "TestSupport.h"
#include "catalogue/Sql.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/SqlError.h"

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
    q.open();
    EXPECT_EQ(q.asString(QStringLiteral("x")), QStringLiteral("first"));
    EXPECT_EQ(q.asInt(QStringLiteral("y")), 7);
    EXPECT_EQ(q.asString(QStringLiteral("z")), QStringLiteral("first"));
    EXPECT_EQ(q.asString(QStringLiteral("w")), QStringLiteral(":c"));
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
    q.open();
    EXPECT_EQ(q.columnNames(), QStringList({QStringLiteral("name"), QStringLiteral("name_1"),
                                            QStringLiteral("name_2")}));
    EXPECT_EQ(q.asString(QStringLiteral("name")), QStringLiteral("Model"));
    EXPECT_EQ(q.asString(QStringLiteral("name_1")), QStringLiteral("Make"));
    EXPECT_EQ(q.asString(QStringLiteral("NAME_2")), QStringLiteral("1.6"));
}

TEST_F(DbTest, ValueKindsRoundTripAndCursorWalks) {
    Query ins(conn);
    ins.setSql(QStringLiteral("insert into images (id, image) values (:a, :b)"));
    const QByteArray blob("\x00\xff\x10jpeg", 7);
    ins.bindInt64(0, 5);
    ins.bindBlob(1, blob);
    ins.exec();
    ins.bindInt64(0, 6);
    ins.bindNull(1);
    ins.exec();
    Query q(conn);
    q.setSql(QStringLiteral("select id, image, 2.5 as d, 'Сочи' as t from images order by id"));
    q.open();
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.asBytes(QStringLiteral("image")), blob);
    EXPECT_DOUBLE_EQ(q.asDouble(QStringLiteral("d")), 2.5);
    EXPECT_EQ(q.asString(QStringLiteral("t")), QStringLiteral("Сочи"));
    q.next();
    EXPECT_FALSE(q.eof());
    EXPECT_TRUE(q.isNull(QStringLiteral("image")));
    EXPECT_TRUE(q.asString(QStringLiteral("image")).isEmpty());
    q.next();
    EXPECT_TRUE(q.eof());
    EXPECT_THROW(q.value(QStringLiteral("missing")), SqlError);
}

TEST_F(DbTest, TransactionStaysOpenUntilCommitOrRollback) {
    conn.execute(QStringLiteral("insert into cross_brands values (1, 'A')"));
    conn.rollback();
    Query q(conn);
    q.setSql(QStringLiteral("select count(*) as n from cross_brands"));
    q.open();
    EXPECT_EQ(q.asInt(QStringLiteral("n")), 0);
    conn.execute(QStringLiteral("insert into cross_brands values (1, 'A')"));
    conn.commit();
    conn.disconnect();
    conn.connect();
    q.open();  // statement of the old handle is dropped and prepared again
    EXPECT_EQ(q.asInt(QStringLiteral("n")), 1);
}

TEST_F(DbTest, ErrorsCarryResultCodeAndText) {
    Query q(conn);
    q.setSql(QStringLiteral("select * from no_such_table"));
    try {
        q.open();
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
    Query q(conn);
    q.setSql(counting);
    try {
        q.open();
        FAIL() << "not stopped";
    } catch (const SqlError& e) {
        EXPECT_TRUE(e.interrupted()) << e.code();
    }
    conn.setCancelFlag(nullptr);
    Query again(conn);
    again.setSql(counting);
    again.open();
    EXPECT_EQ(again.valueAt(0, 0).toInt(), 100000);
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
        q.open();
        QString plan;
        for (q.first(); !q.eof(); q.next())
            plan += q.asString(QStringLiteral("detail")) + QLatin1Char('\n');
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
    q.open();
    EXPECT_EQ(q.valueAt(0, 0).toString(),
              QStringLiteral("_m_products_id,cross_codes_norm_code,products_name"));
}

}  // namespace
