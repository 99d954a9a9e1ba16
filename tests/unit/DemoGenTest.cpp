#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <memory>

#include "DemoGen.h"
#include "TestSupport.h"
#include "catalogue/SimilarCodes.h"
#include "catalogue/WordIndex.h"
#include "core/Error.h"
#include "db/CatalogueDatabase.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/SqlError.h"
#include "settings/Distribution.h"

using namespace vexo;

namespace {

qint64 scalar(db::Conn& conn, const QString& sql) {
    db::Query q(conn, sql);
    return q.next() ? q.int64(0) : 0;
}

class DemoGenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir;
        demogen::Options o;
        o.output = dir->file(QStringLiteral("vexo.db"));
        o.threads = 2;
        summary = demogen::generate(o);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        conn.setDatabase(dir->file(QStringLiteral("vexo.db")));
        conn.setReadOnly(true);
        conn.connect();
    }
    qint64 count(const QString& sql) { return scalar(conn, sql); }

    static test::TempDir* dir;
    static demogen::Summary summary;
    db::Conn conn;
};

test::TempDir* DemoGenTest::dir = nullptr;
demogen::Summary DemoGenTest::summary;

TEST_F(DemoGenTest, SameSeedGivesSameTablesAndAnotherSeedDoesNot) {
    test::TempDir other;
    demogen::Options o;
    o.output = other.file(QStringLiteral("same.db"));
    o.threads = 1;  // rendering on another number of threads must not change a byte
    o.assetsDir = other.path();
    demogen::generate(o);
    const QString first = test::dumpTables(dir->file(QStringLiteral("vexo.db")));
    EXPECT_EQ(test::dumpTables(o.output), first);

    // every picture a product-line description refers to was written beside the catalogue
    db::Conn conn;
    conn.setDatabase(o.output);
    conn.setReadOnly(true);
    conn.connect();
    db::Query q(conn, QStringLiteral("select description_long from prod_groups"));
    const QRegularExpression src(QStringLiteral("src=\"([^\"]+)\""));
    int refs = 0;
    while (q.next()) {
        auto it = src.globalMatch(q.text(0));
        while (it.hasNext()) {
            QFile f(other.file(it.next().captured(1)));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
            EXPECT_TRUE(f.read(3) == QByteArray("\xff\xd8\xff", 3));
            ++refs;
        }
    }
    EXPECT_GT(refs, 0);
    o.assetsDir.clear();

    o.output = other.file(QStringLiteral("other.db"));
    o.seed = demogen::kDefaultSeed + 1;
    demogen::generate(o);
    EXPECT_NE(test::dumpTables(o.output), first);
}

TEST_F(DemoGenTest, SmallCatalogueHasRealisticSize) {
    EXPECT_GE(summary.products, 200);
    EXPECT_LE(summary.products, 1000);
    EXPECT_EQ(count(QStringLiteral("select count(*) from products")), summary.products);
    EXPECT_GE(count(QStringLiteral("select count(*) from prod_conf_group")), summary.products * 5);
    EXPECT_GE(count(QStringLiteral("select count(*) from confs where parent_id = 0")), 20);
}

TEST_F(DemoGenTest, ContainsTheCasesThePagesMustHandle) {
    const QString norm = db::normalisedCrossCodeSql(QStringLiteral("code"));
    const struct {
        const char* what;
        QString sql;
    } cases[] = {
        {"product without pictures",
         QStringLiteral("select count(*) from products where image1_id is null and image2_id is "
                        "null and image3_id is null and image4_id is null")},
        {"product with only the third picture",
         QStringLiteral("select count(*) from products where image1_id is null and image2_id is "
                        "null and image3_id is not null and image4_id is null")},
        {"product with four pictures",
         QStringLiteral("select count(*) from products where image4_id is not null")},
        {"configuration without end date",
         QStringLiteral("select count(*) from conf_details where prod_date_to = 0")},
        {"power unknown",
         QStringLiteral("select count(*) from conf_details where engine_power_hp = 0 and "
                        "engine_power_kw = 0")},
        {"kilowatts unknown",
         QStringLiteral("select count(*) from conf_details where engine_power_hp > 0 and "
                        "engine_power_kw = 0")},
        {"fractional kilowatts",
         QStringLiteral("select count(*) from conf_details where engine_power_kw <> "
                        "round(engine_power_kw)")},
        {"two applied groups of one name",
         QStringLiteral("select count(*) from (select name from prod_groups g where exists "
                        "(select 1 from prod_conf_group where prod_group_id = g.id) group by name "
                        "having count(distinct id) > 1)")},
        {"model with a single engine volume",
         QStringLiteral("select count(*) from confs m where m.parent_id in (select id from confs "
                        "where parent_id = 0) and (select count(*) from confs v where v.parent_id "
                        "= m.id) = 1")},
        {"code with a percent sign",
         QStringLiteral("select count(*) from products where instr(name, '%') > 0")},
        {"code with an underscore",
         QStringLiteral("select count(*) from products where instr(name, '_') > 0")},
        {"contents of several lines",
         QStringLiteral("select count(*) from products where contents like '%' || char(10) || "
                        "'%' || char(10) || '%'")},
        {"product in several groups",
         QStringLiteral("select count(*) from (select product_id from prod_conf_group group by "
                        "product_id having count(distinct prod_group_id) > 1)")},
        {"product without application",
         QStringLiteral("select count(*) from products where id not in (select product_id from "
                        "prod_conf_group)")},
        {"one normalised code under two brands",
         QStringLiteral("select count(*) from (select %1 as n from cross_codes group by n having "
                        "count(distinct brand_id) > 1)")
             .arg(norm)},
        {"one product with codes that normalise equal",
         QStringLiteral("select count(*) from (select product_id, %1 as n from cross_codes group "
                        "by product_id, n having count(distinct code) > 1)")
             .arg(norm)},
        {"code with punctuation",
         QStringLiteral("select count(*) from cross_codes where code glob '*[ .:,/-]*'")},
        {"orphan vehicle node with configurations",
         QStringLiteral("select count(*) from confs c join conf_details cd on cd.conf_id = c.id "
                        "where c.parent_id <> 0 and c.parent_id not in (select id from confs)")},
        {"applied configuration of an orphan node",
         QStringLiteral("select count(*) from prod_conf_group pcg join conf_details cd on cd.id = "
                        "pcg.conf_detail_id join confs c on c.id = cd.conf_id where c.parent_id "
                        "not in (select id from confs) and c.parent_id <> 0")},
        {"applications with a note and without",
         QStringLiteral("select (select count(*) from prod_conf_group where description = '') * "
                        "(select count(*) from prod_conf_group where description = 'левый')")},
        {"listed product lines",
         QStringLiteral("select count(*) from prod_groups where name_long != ''")},
        {"unlisted product lines",
         QStringLiteral("select (select count(*) from prod_groups where name_long is null) * "
                        "(select count(*) from prod_groups where name_long = '')")},
        {"line without picture",
         QStringLiteral("select count(*) from prod_groups where name_long != '' and image_id is "
                        "null")},
        {"long description with a relative picture",
         QStringLiteral("select count(*) from prod_groups where description_long like "
                        "'%<img src=\"docs/lines/%.jpg\"%' and description_long like '%<ul>%'")},
        {"new products that are listed",
         QStringLiteral("select count(*) from (select distinct p.id from products p, "
                        "prod_conf_group pcg, prod_groups pg left join _m_products mp on mp.id = "
                        "p.id where pcg.product_id = p.id and pg.id = pcg.prod_group_id and mp.id "
                        "is null)")},
        {"unseen latest catalogue update",
         QStringLiteral("select count(*) from (select checked from updates where type_id = 1 "
                        "order by entry_date desc limit 1) where checked is null")},
        {"media and application updates",
         QStringLiteral("select (select count(*) from updates where type_id = 3) * (select "
                        "count(*) from updates where type_id = 2)")},
    };
    for (const auto& c : cases)
        EXPECT_GT(count(c.sql), 0) << c.what;

    // Most products existed before the last import: new ones are a few.
    const qint64 products = count(QStringLiteral("select count(*) from products"));
    const qint64 fresh = count(QStringLiteral(
        "select count(*) from products where id not in (select id from _m_products)"));
    EXPECT_GT(fresh, 0);
    EXPECT_LT(fresh * 10, products);
}

TEST_F(DemoGenTest, EveryPictureReferenceExistsAndIsJpeg) {
    for (const char* column : {"image1_id", "image2_id", "image3_id", "image4_id"})
        EXPECT_EQ(count(QStringLiteral("select count(*) from products where %1 is not null and %1 "
                                       "not in (select id from images)")
                            .arg(QLatin1String(column))),
                  0)
            << column;
    EXPECT_EQ(count(QStringLiteral("select count(*) from prod_groups where image_id is not null "
                                   "and image_id not in (select id from images)")),
              0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from products where 0 in (image1_id, "
                                   "image2_id, image3_id, image4_id)")),
              0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from images where hex(substr(image, 1, 3)) "
                                   "<> 'FFD8FF' or length(image) < 3000")),
              0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from prod_conf_group where product_id not in "
                                   "(select id from products) or prod_group_id not in (select id "
                                   "from prod_groups) or conf_detail_id not in (select id from "
                                   "conf_details)")),
              0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from cross_codes where brand_id not in "
                                   "(select id from cross_brands)")),
              0);
}

TEST_F(DemoGenTest, SchemaIsExactlyTheShippedOne) {
    test::TempDir d;
    const QString ref = d.file(QStringLiteral("ref.db"));
    test::makeCatalogue(ref, {}, QString::fromLatin1(db::kCreateSnapshotSql));
    {
        // The shipped schema, and the similar codes and word index the program makes at the
        // first open.
        db::Conn c;
        c.setDatabase(ref);
        c.connect();
        catalogue::refreshSimilarCodes(c);
        catalogue::refreshWordIndex(c);
    }
    auto schema = [](const QString& path) {
        db::Conn c;
        c.setDatabase(path);
        c.setReadOnly(true);
        c.connect();
        db::Query q(c, QStringLiteral("select type || ' ' || name || ' ' || sql from sqlite_master "
                                      "order by type, name"));
        QStringList out;
        while (q.next())
            out << q.text(0);
        return out;
    };
    const QStringList expected = schema(ref);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(schema(dir->file(QStringLiteral("vexo.db"))), expected);
}

TEST_F(DemoGenTest, RefusesToReplaceAFileUnlessForced) {
    test::TempDir d;
    demogen::Options o;
    o.output = d.file(QStringLiteral("vexo.db"));
    test::writeFile(o.output, QByteArrayLiteral("keep me"));
    EXPECT_THROW(demogen::generate(o), Error);
    QFile f(o.output);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArrayLiteral("keep me"));
}

TEST_F(DemoGenTest, EncryptedCatalogueOpensOnlyWithTheKey) {
    test::TempDir d;
    demogen::Options o;
    o.output = d.file(QStringLiteral("vexo.db"));
    o.password = settings::Distribution::defaults().databasePassword;
    o.force = true;
    o.latestChecked = true;
    test::writeFile(o.output, QByteArrayLiteral("old file"));
    demogen::generate(o);

    auto probe = [&](const QByteArray& key) {
        db::Conn c;
        c.setDatabase(o.output);
        c.setReadOnly(true);
        c.connect();
        if (!key.isEmpty())
            c.key(key);
        return scalar(c, QStringLiteral("select count(*) from products"));
    };
    try {
        probe({});
        ADD_FAILURE() << "opened without the key";
    } catch (const db::SqlError& e) {
        EXPECT_EQ(e.code(), 26);
    }
    EXPECT_THROW(probe(QByteArrayLiteral("wrong-key")), db::SqlError);
    EXPECT_GT(probe(o.password), 0);

    // the program's own opening recognises and unlocks it
    db::Conn c;
    bool encrypted = false;
    db::openCatalogDatabase(c, d.file(QStringLiteral("vexo.db")), false, encrypted, o.password);
    EXPECT_TRUE(encrypted);
    EXPECT_EQ(scalar(c, QStringLiteral("select checked from updates where type_id = 1 order by "
                                       "entry_date desc limit 1")),
              1);
}

}  // namespace
