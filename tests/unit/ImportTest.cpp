#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ImportTestSupport.h"
#include "TestSupport.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "db/SqlError.h"
#include "import/ImportHost.h"
#include "import/PackageScan.h"
#include "import/XmlRead.h"

using namespace vexo;
using namespace vexo::import;

namespace {

// A catalogue with one row in every table and a snapshot from an earlier import.
const char* kSeedSql =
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
    void open(const QString& extraSql = QString::fromUtf8(kSeedSql)) {
        conn.disconnect();
        path = dir.file(QStringLiteral("c%1.db").arg(++files));
        test::makeCatalogue(path, {}, extraSql);
        conn.setDatabase(path);
        conn.connect();
    }
    int catalogue(const QByteArray& doc) {
        QByteArray xml = doc;
        db::Query q(conn);
        return ImportCatalogue(q, xml, host);
    }
    int media(const QByteArray& doc) {
        QByteArray xml = doc;
        db::Query q(conn);
        return ImportMedia(q, xml, host);
    }
    QString dump() { return test::dumpTables(conn); }
    QVariant value(const QString& sql) {
        db::Query q(conn);
        q.setSql(sql);
        q.open();
        return q.eof() ? QVariant() : q.valueAt(0, 0);
    }
    // Rows survive a reconnect only when committed.
    QString committedDump() {
        conn.reconnect();
        return dump();
    }

    test::TempDir dir;
    QString path;
    int files = 0;
    db::Conn conn;
    test::FakeHost host;
};

QByteArray doc(const QByteArray& tables) {
    return "<catalogue>" + tables + "</catalogue>";
}

TEST_F(ImportTest, ValueFormsAreReadAsStored) {
    const struct {
        QByteArray xml;
        const char* sql;
        QVariant expected;
    } cases[] = {
        {"<confs><r id='5' parent_id='-3'><![CDATA[<b>Лада</b>]]></r></confs>",
         "select name || '/' || parent_id from confs", QStringLiteral("<b>Лада</b>/-3")},
        {"<confs><r id='+2147483647' parent_id='-2147483648'>x</r></confs>",
         "select id || ' ' || parent_id from confs", QStringLiteral("2147483647 -2147483648")},
        {"<products><r id='1'><name>  a &amp; b  </name></r></products>",
         "select name || '|' || size || '|' || contents from products",
         QStringLiteral("  a & b  ||")},
        {"<products><r id='1'><name><![CDATA[x]]></name><size/><teaser>t</teaser></r></products>",
         "select name || size || contents from products", QStringLiteral("xt")},
        {"<prod_groups><r id='1'><name_long>\n  <![CDATA[first]]>tail</name_long>"
         "<description>text<b/>more</description><description_long><![CDATA[]]></description_long>"
         "<purpose><![CDATA[p]]></purpose></r></prod_groups>",
         "select name_long || '|' || description || '|' || description_long || '|' || purpose "
         "from prod_groups",
         QStringLiteral("first|text||p")},
        {"<conf_details><r id='1' conf_id='2'><engine_power_hp>-7</engine_power_hp>"
         "<engine_power_kw>58.8</engine_power_kw><prod_date>2004-2010</prod_date>"
         "<prod_date_from>1072915200</prod_date_from><prod_date_to>0</prod_date_to></r>"
         "</conf_details>",
         "select engine_power_hp || ' ' || engine_power_kw || ' ' || prod_date || ' ' || "
         "prod_date_from || ' ' || prod_date_to || ' [' || engine_model || ']' from conf_details",
         QStringLiteral("-7 58.8 2004-2010 1072915200 0 []")},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(catalogue(doc(c.xml)), 1) << c.xml.constData();
        EXPECT_EQ(value(QString::fromUtf8(c.sql)), c.expected) << c.xml.constData();
    }
}

TEST_F(ImportTest, DecimalsAndIntegersAreStrict) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } decimals[] = {{"58.8", true, 58.8}, {"-0.5", true, -0.5}, {".5", true, 0.5},
                    {"5.", true, 5.0},    {"1e3", true, 1000},  {"+2", true, 2},
                    {"1,5", false, 0},    {"", false, 0},       {"abc", false, 0},
                    {"1.2.3", false, 0},  {" 1", false, 0},     {"1e", false, 0},
                    {"inf", false, 0},    {"nan", false, 0},    {".", false, 0}};
    for (const auto& d : decimals) {
        double v = -1;
        EXPECT_EQ(parseDecimal(d.text, v), d.ok) << d.text;
        if (d.ok) {
            EXPECT_DOUBLE_EQ(v, d.value) << d.text;
        }
    }
    const struct {
        const char* text;
        bool ok;
        int value;
    } ints[] = {{"0", true, 0},
                {"-12", true, -12},
                {"+12", true, 12},
                {"2147483647", true, 2147483647},
                {"-2147483648", true, -2147483647 - 1},
                {"2147483648", false, 0},
                {"12a", false, 0},
                {"", false, 0},
                {"-", false, 0},
                {" 12", false, 0},
                {"12 ", false, 0},
                {"1.0", false, 0},
                {"0x1F", false, 0},
                {"99999999999999999999", false, 0}};
    for (const auto& i : ints) {
        int v = -1;
        EXPECT_EQ(parseInt32(i.text, v), i.ok) << i.text;
        if (i.ok) {
            EXPECT_EQ(v, i.value) << i.text;
        }
    }
}

TEST_F(ImportTest, BadValuesFailAndLeaveTheDatabaseAsItWas) {
    const QByteArray okConf = "<r id='9' parent_id='0'>fine</r>";
    const struct {
        const char* what;
        QByteArray xml;
    } cases[] = {
        {"does not parse", "<catalogue><confs>"},
        {"invalid UTF-8", doc("<confs><r id='1' parent_id='0'>\xC3\x28</r></confs>")},
        {"missing id", doc("<confs>" + okConf + "<r parent_id='0'>x</r></confs>")},
        {"id 12a", doc("<confs>" + okConf + "<r id='12a' parent_id='0'>x</r></confs>")},
        {"empty id", doc("<confs><r id='' parent_id='0'>x</r></confs>")},
        {"confs row without content", doc("<confs><r id='1' parent_id='0'/></confs>")},
        {"confs row starting with an element",
         doc("<confs><r id='1' parent_id='0'><b/>x</r></confs>")},
        {"element text with two nodes",
         doc("<products><r id='1'><name>a<![CDATA[b]]></name></r></products>")},
        {"element text with an element",
         doc("<products><r id='1'><name><b/></name></r></products>")},
        {"integer text empty",
         doc("<conf_details><r id='1' "
             "conf_id='1'><engine_power_hp/><engine_power_kw>1</engine_power_kw>"
             "<prod_date>p</prod_date><prod_date_from>1</prod_date_from><prod_date_to>1</"
             "prod_date_to>"
             "</r></conf_details>")},
        {"decimal with comma",
         doc("<conf_details><r id='1' conf_id='1'><engine_power_hp>1</engine_power_hp>"
             "<engine_power_kw>58,8</engine_power_kw><prod_date>p</prod_date>"
             "<prod_date_from>1</prod_date_from><prod_date_to>1</prod_date_to></r></"
             "conf_details>")},
        {"first-child element missing",
         doc("<conf_details><r id='1' conf_id='1'><engine_power_hp>1</engine_power_hp>"
             "<engine_power_kw>1</engine_power_kw><prod_date_from>1</prod_date_from>"
             "<prod_date_to>1</prod_date_to></r></conf_details>")},
        {"name_long without a child node",
         doc("<products><r id='5'><name>N</name></r></products>"
             "<prod_groups><r id='1'><name>n</name><name_long/><description>d</description>"
             "<description_long>l</description_long><purpose>p</purpose></r></prod_groups>")},
        {"purpose starting with an element",
         doc("<prod_groups><r "
             "id='1'><name>n</name><name_long>l</name_long><description>d</description>"
             "<description_long>l</description_long><purpose><b>x</b></purpose></r></"
             "prod_groups>")},
        {"picture without image_id", doc("<products><r id='1'><image2/></r></products>")},
        {"duplicate id on the key", doc("<confs>" + okConf + okConf + "</confs>")},
    };
    const QString before = dump();
    for (const auto& c : cases) {
        host = {};
        try {
            catalogue(c.xml);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const XmlError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        } catch (const db::SqlError&) {
            EXPECT_STREQ(c.what, "duplicate id on the key");
        }
        EXPECT_EQ(host.showWaiting, 0) << c.what;
        EXPECT_EQ(dump(), before) << c.what;
    }
    EXPECT_EQ(committedDump(), before);
}

TEST_F(ImportTest, ProductsReplaceTheSnapshotAndPicturesMayBeAbsent) {
    const int n =
        catalogue(doc("<products>"
                      "<r id='10'><name>NEW</name><image3 image_id='33'/></r>"
                      "<r id='1'><name>OLD-1</name><teaser>set</teaser>"
                      "<image1 image_id='1'/><image2 image_id='2'/><image3 image_id='3'/>"
                      "<image4 image_id='4'/></r></products>"));
    EXPECT_EQ(n, 2);
    conn.reconnect();
    EXPECT_EQ(value(QStringLiteral("select group_concat(id || name, ',') from _m_products")),
              QStringLiteral("1OLD-1,2OLD-2"));
    db::Query q(conn);
    q.setSql(QStringLiteral("select * from products where id = 10"));
    q.open();
    EXPECT_TRUE(q.isNull(QStringLiteral("image1_id")));
    EXPECT_TRUE(q.isNull(QStringLiteral("image2_id")));
    EXPECT_EQ(q.asInt(QStringLiteral("image3_id")), 33);
    EXPECT_TRUE(q.isNull(QStringLiteral("image4_id")));
    EXPECT_EQ(q.value(QStringLiteral("contents")), QVariant(QString()));
    EXPECT_FALSE(q.isNull(QStringLiteral("contents")));
    EXPECT_EQ(value(QStringLiteral("select image1_id || image2_id || image3_id || image4_id "
                                   "from products where id = 1")),
              QStringLiteral("1234"));
}

TEST_F(ImportTest, TablesNotCarriedKeepTheirRowsAndEmptyOnesAreEmptied) {
    const QStringList untouched = {QStringLiteral("confs"), QStringLiteral("products"),
                                   QStringLiteral("_m_products"), QStringLiteral("images")};
    const QString before = test::dumpTables(conn, untouched);
    // The declared encoding is not consulted; whitespace between elements is no row.
    EXPECT_EQ(
        catalogue("<?xml version='1.0' encoding='windows-1251'?>\n<catalogue>\n  <cross_codes/>"
                  "\n  <cross_brands>\n    <r id='4'><name>Сочи</name></r>\n  </cross_brands>\n"
                  "</catalogue>"),
        1);
    conn.reconnect();
    EXPECT_EQ(value(QStringLiteral("select count(*) from cross_codes")), 0);
    EXPECT_EQ(value(QStringLiteral("select name from cross_brands")), QStringLiteral("Сочи"));
    EXPECT_EQ(test::dumpTables(conn, untouched), before);
}

TEST_F(ImportTest, ATableMetTwiceIsEmptiedAgain) {
    EXPECT_EQ(
        catalogue(doc("<confs><r id='1' parent_id='0'>a</r><r id='2' parent_id='0'>b</r></confs>"
                      "<confs><r id='1' parent_id='0'>second</r></confs>")),
        3);
    EXPECT_EQ(value(QStringLiteral("select group_concat(id || name) from confs")),
              QStringLiteral("1second"));
}

TEST_F(ImportTest, RootWithoutChildrenOnlyCreatesTheSnapshotTable) {
    open(QString());  // no _m_products yet
    const QString before = dump();
    EXPECT_EQ(catalogue("<catalogue/>"), 0);
    EXPECT_TRUE(host.positions.empty());
    EXPECT_EQ(host.showWaiting, 1);
    QString after = committedDump();
    EXPECT_TRUE(after.startsWith(QStringLiteral("== _m_products\n== ")));
    EXPECT_EQ(after.remove(0, 15), before);
}

TEST_F(ImportTest, ProgressRunsFromTheBaseAndCountsSkippedTables) {
    host.last = 50;  // a media import left the bar half full
    EXPECT_EQ(
        catalogue(doc("<confs><r id='1' parent_id='0'>a</r><r id='2' parent_id='0'>b</r></confs>"
                      "<unknown><x/><y/></unknown>")),
        2);
    EXPECT_EQ(host.positions, (std::vector<int>{63, 75}));
    EXPECT_EQ(host.showWaiting, 1);
    EXPECT_EQ(catalogueProgress(0, 1, 3), 17);
    EXPECT_EQ(catalogueProgress(0, 3, 3), 50);
    EXPECT_EQ(catalogueProgress(50, 100, 100), 100);
}

TEST_F(ImportTest, CancellingHalfwayThroughProductsRollsEverythingBack) {
    const QString before = dump();
    host.cancelAfter = 3;  // confs row, then two of four products
    EXPECT_EQ(catalogue(doc("<confs><r id='5' parent_id='0'>m</r></confs><products>"
                            "<r id='11'/><r id='12'/><r id='13'/><r id='14'/></products>")),
              -1);
    EXPECT_EQ(host.positions.size(), 3u);
    EXPECT_EQ(host.showWaiting, 0);
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(committedDump(), before);
}

TEST_F(ImportTest, StatementsAreTheCatalogueTexts) {
    QStringList sql;
    sqlite3_trace_v2(
        conn.handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* ctx, void*, void* x) {
            const QString s = QString::fromUtf8(static_cast<const char*>(x));
            auto* list = static_cast<QStringList*>(ctx);
            if (!s.startsWith(QLatin1String("PRAGMA")) && !s.startsWith(QLatin1String("--")) &&
                (list->isEmpty() || list->last() != s))
                list->append(s);
            return 0;
        },
        &sql);
    catalogue(
        doc("<products><r id='1'/><r id='2'/></products>"
            "<prod_groups><r id='1'><name_long>a</name_long><description>a</description>"
            "<description_long>a</description_long><purpose>a</purpose></r></prod_groups>"));
    sqlite3_trace_v2(conn.handle(), 0, nullptr, nullptr);
    const QStringList expected = {
        QStringLiteral("CREATE TABLE if not exists _m_products (id INTEGER, name VARCHAR(50))"),
        QStringLiteral("delete from _m_products"),
        QStringLiteral("insert into _m_products (id, name) select id, name from products"),
        QStringLiteral("delete from products"),
        QStringLiteral("insert into products \t\t\t\t\t(id, name, size, contents, description, "
                       "image1_id, image2_id, image3_id, image4_id) \t\t\t\t\tvalues (:a, :b, :c, "
                       ":d, :e, :f, :g, :h, :j)"),
        QStringLiteral("delete from prod_groups"),
        QStringLiteral("insert into prod_groups \t\t\t\t\t(id, name, name_long, description, "
                       "description_long, purpose, image_id) \t\t\t\t\tvalues (:a, :b, :c, :d, "
                       ":e, :f, :g) "),
        QStringLiteral("COMMIT"),
        QStringLiteral("BEGIN"),
    };
    EXPECT_EQ(sql, expected);
}

TEST_F(ImportTest, PageCacheIsRestoredAfterwards) {
    conn.execute(QStringLiteral("PRAGMA cache_size = -2000"));
    catalogue(doc("<confs><r id='1' parent_id='0'>a</r></confs>"));
    EXPECT_EQ(value(QStringLiteral("PRAGMA cache_size")), -2000);
}

QByteArray mediaDoc(const QByteArray& pictures) {
    return "<media>\n" + pictures + "</media>";
}

TEST_F(ImportTest, MediaReplacesImagesWithProgressPerPicture) {
    EXPECT_EQ(media(mediaDoc("<i image_id='4'>QQ==</i>\n<i image_id='5'>QUI=</i>\n"
                             "<i image_id='6'><![CDATA[QUJD]]></i>\n<p image_id='7'/>\n")),
              0);
    EXPECT_EQ(host.positions, (std::vector<int>{0, 13, 25, 38}));
    EXPECT_EQ(host.showWaiting, 1);
    conn.reconnect();
    EXPECT_EQ(dump().section(QStringLiteral("== images\n"), 1).section(QStringLiteral("=="), 0, 0),
              QStringLiteral("i4|b41|\ni5|b4142|\ni6|b414243|\ni7|b|\n"));
}

TEST_F(ImportTest, MediaRootWithoutChildrenEmptiesImages) {
    EXPECT_EQ(media("<media/>"), 0);
    EXPECT_TRUE(host.positions.empty());
    EXPECT_EQ(host.showWaiting, 1);
    conn.reconnect();
    EXPECT_EQ(value(QStringLiteral("select count(*) from images")), 0);
}

TEST_F(ImportTest, Base64IsStandardAndStrict) {
    const struct {
        const char* text;
        const char* hex;  // nullptr: refused
    } cases[] = {{"", ""},           {"QQ==", "41"},      {"QUI=", "4142"},
                 {"QUJD", "414243"}, {"+/+/", "fbffbf"},  {"QQ=", nullptr},
                 {"Q===", nullptr},  {"QQ", nullptr},     {"QQ==QQ==", nullptr},
                 {"QQ ==", nullptr}, {"QU\nI=", nullptr}, {"Q!==", nullptr},
                 {"QU-_", nullptr},  {"=QQQ", nullptr}};
    for (const auto& c : cases) {
        std::vector<unsigned char> out;
        int bytes = -1;
        const bool ok = decodeBase64(c.text, int(strlen(c.text)), out, bytes);
        EXPECT_EQ(ok, c.hex != nullptr) << c.text;
        if (ok) {
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out.data()), bytes).toHex(),
                      QByteArray(c.hex))
                << c.text;
        }
    }
}

TEST_F(ImportTest, MediaErrorsAndCancellationKeepTheOldPictures) {
    const QString before = dump();
    const struct {
        const char* what;
        QByteArray xml;
    } cases[] = {
        {"missing image_id", mediaDoc("<i image_id='8'>QQ==</i><i>QQ==</i>")},
        {"bad Base64", mediaDoc("<i image_id='8'>QQ=</i>")},
        {"two nodes", mediaDoc("<i image_id='8'>QQ==<![CDATA[QQ==]]></i>")},
        {"a child element", mediaDoc("<i image_id='8'><b>QQ==</b></i>")},
        {"duplicate id on the key", mediaDoc("<i image_id='8'>QQ==</i><i image_id='8'>QQ==</i>")},
    };
    for (const auto& c : cases) {
        host = {};
        EXPECT_ANY_THROW(media(c.xml)) << c.what;
        EXPECT_EQ(host.showWaiting, 0) << c.what;
        EXPECT_EQ(dump(), before) << c.what;
    }
    host = {};
    host.cancelAfter = 2;
    EXPECT_EQ(media(mediaDoc("<i image_id='8'>QQ==</i><i image_id='9'>QQ==</i>"
                             "<i image_id='10'>QQ==</i><i image_id='11'>QQ==</i>")),
              -1);
    EXPECT_EQ(host.showWaiting, 0);
    EXPECT_EQ(committedDump(), before);
}

TEST_F(ImportTest, DuplicatePictureIdsAreTwoRowsWithoutAKey) {
    open(QStringLiteral("drop table images; create table images (id INTEGER, image BLOB);"));
    EXPECT_EQ(media(mediaDoc("<i image_id='8'>QQ==</i><i image_id='8'>QUI=</i>")), 0);
    EXPECT_EQ(value(QStringLiteral("select count(*) from images where id = 8")), 2);
}

TEST_F(ImportTest, LargeTablesAreReadChunkByChunk) {
    QByteArray rows;
    const int n = 20000;  // about 1 MB: several chunks
    for (int i = 1; i <= n; ++i)
        rows += "<r id='" + QByteArray::number(i) + "' brand_id='1' product_id='" +
                QByteArray::number(i % 7) + "'>\n  <code>C " + QByteArray::number(i) +
                " &lt;x&gt;</code>\n</r>\n";
    const QByteArray xml = doc("<cross_codes>" + rows + "</cross_codes>");
    const Outline o = outlinePackage(xml);
    ASSERT_EQ(o.parts.size(), 1u);
    EXPECT_EQ(o.parts[0].children, n);
    EXPECT_GT(o.parts[0].chunks.size(), 3u);
    EXPECT_EQ(catalogue(xml), n);
    EXPECT_EQ(host.positions.back(), 50);
    EXPECT_EQ(host.positions.size(), size_t(n));
    EXPECT_EQ(value(QStringLiteral("select count(*) || ' ' || sum(id) || ' ' || max(code) "
                                   "from cross_codes where code like 'C % <x>'")),
              QStringLiteral("20000 200010000 C 9999 <x>"));
}

TEST_F(ImportTest, BadStructureIsRefusedBeforeAnythingIsWritten) {
    QByteArray rows;
    for (int i = 1; i <= 5000; ++i)
        rows += "<r id='" + QByteArray::number(i) + "' parent_id='0'>n</r>";
    const QByteArray cases[] = {
        doc("<confs>" + rows + "<r id='9' parent_id='0'>x</q></confs>"),      // mismatch, late
        doc("<confs>" + rows + "<r id='9' parent_id='0' x>y</r></confs>"),    // bad attribute
        doc("<confs>" + rows + "<r id='9' parent_id='0'><1x/></r></confs>"),  // bad element name
        doc("<confs>" + rows + "</confs>") + "<second/>",
        "text" + doc("<confs/>"),
        doc("<confs>" + rows),
        doc("<confs><r id='1' parent_id='0'><![CDATA[x]]</r></confs>"),
        doc("<confs><r id='1' parent_id=\"0>n</r></confs>"),
        "",
        "<?xml version='1.0'?><!-- only a comment -->",
    };
    const QString before = dump();
    for (const QByteArray& xml : cases) {
        host = {};
        EXPECT_THROW(catalogue(xml), XmlError) << xml.right(60).constData();
        EXPECT_TRUE(host.positions.empty()) << xml.right(60).constData();
        EXPECT_EQ(dump(), before);
    }
}

TEST_F(ImportTest, OutlineFollowsMarkupThatLooksLikeTags) {
    const QByteArray xml =
        "\xEF\xBB\xBF<?xml version='1.0'?>\n<!DOCTYPE c [ <!ENTITY e \"<x>\"> ]>\n<!-- <confs> "
        "-->\n"
        "<c a='>'><confs x=\"/>\"><r id='1' parent_id='0'><![CDATA[</r><r>]]><!-- </r> --></r>"
        "<r id='2' parent_id='0'>b<?pi </r>?><r><r/></r></r></confs><products/></c>\n<!-- end "
        "-->\n";
    const Outline o = outlinePackage(xml);
    EXPECT_EQ(o.rootChildren, 2);
    ASSERT_EQ(o.parts.size(), 2u);
    EXPECT_EQ(o.parts[0].name, QByteArrayView("confs"));
    EXPECT_EQ(o.parts[0].children, 2);
    EXPECT_EQ(o.parts[1].children, 0);
    EXPECT_EQ(catalogue(xml), 2);
    EXPECT_EQ(value(QStringLiteral("select group_concat(name, '|') from confs")),
              QStringLiteral("</r><r>|b"));
}

}  // namespace
