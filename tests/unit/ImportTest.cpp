#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ImportTestSupport.h"
#include "TestSupport.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "db/SqlError.h"
#include "import/ImportHost.h"
#include "import/PackageReader.h"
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

QByteArray mediaDoc(const QByteArray& pictures) {
    return "<media>\n" + pictures + "</media>";
}

// How the update run tells failures apart: a document that does not parse, a value of the
// wrong form, a database error.
enum class Failure { None, Parse, Value, Sql };

void PrintTo(Failure f, std::ostream* os) {
    static const char* const names[] = {"no failure", "parse error", "value error", "SQL error"};
    *os << names[int(f)];
}

template <class F>
Failure failureOf(F&& run, QString* message = nullptr) {
    try {
        run();
        return Failure::None;
    } catch (const XmlError& e) {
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
        // Blanks only: no node, unless written as references.
        {"<products><r id='1'><name>\r\n\t </name><size>&#32;</size><teaser>&#9;\n</teaser>"
         "<description><!-- c -->x</description></r></products>",
         "select '[' || name || '|' || size || '|' || contents || '|' || description || ']' "
         "from products",
         QStringLiteral("[| |\t\n|x]")},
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
        Failure failure;
    } cases[] = {
        {"does not parse", "<catalogue><confs>", Failure::Parse},
        {"invalid UTF-8", doc("<confs><r id='1' parent_id='0'>\xC3\x28</r></confs>"),
         Failure::Parse},
        {"missing id", doc("<confs>" + okConf + "<r parent_id='0'>x</r></confs>"), Failure::Value},
        {"id 12a", doc("<confs>" + okConf + "<r id='12a' parent_id='0'>x</r></confs>"),
         Failure::Value},
        {"empty id", doc("<confs><r id='' parent_id='0'>x</r></confs>"), Failure::Value},
        {"confs row without content", doc("<confs><r id='1' parent_id='0'/></confs>"),
         Failure::Value},
        {"confs row starting with an element",
         doc("<confs><r id='1' parent_id='0'><b/>x</r></confs>"), Failure::Value},
        {"element text with two nodes",
         doc("<products><r id='1'><name>a<![CDATA[b]]></name></r></products>"), Failure::Value},
        {"element text split by a comment",
         doc("<products><r id='1'><name>a<!-- c -->b</name></r></products>"), Failure::Value},
        {"element text with an element",
         doc("<products><r id='1'><name><b/></name></r></products>"), Failure::Value},
        {"integer text empty",
         doc("<conf_details><r id='1' "
             "conf_id='1'><engine_power_hp/><engine_power_kw>1</engine_power_kw>"
             "<prod_date>p</prod_date><prod_date_from>1</prod_date_from><prod_date_to>1</"
             "prod_date_to>"
             "</r></conf_details>"),
         Failure::Value},
        {"decimal with comma",
         doc("<conf_details><r id='1' conf_id='1'><engine_power_hp>1</engine_power_hp>"
             "<engine_power_kw>58,8</engine_power_kw><prod_date>p</prod_date>"
             "<prod_date_from>1</prod_date_from><prod_date_to>1</prod_date_to></r></"
             "conf_details>"),
         Failure::Value},
        {"first-child element missing",
         doc("<conf_details><r id='1' conf_id='1'><engine_power_hp>1</engine_power_hp>"
             "<engine_power_kw>1</engine_power_kw><prod_date_from>1</prod_date_from>"
             "<prod_date_to>1</prod_date_to></r></conf_details>"),
         Failure::Value},
        {"name_long without a child node",
         doc("<products><r id='5'><name>N</name></r></products>"
             "<prod_groups><r id='1'><name>n</name><name_long/><description>d</description>"
             "<description_long>l</description_long><purpose>p</purpose></r></prod_groups>"),
         Failure::Value},
        {"purpose starting with an element",
         doc("<prod_groups><r "
             "id='1'><name>n</name><name_long>l</name_long><description>d</description>"
             "<description_long>l</description_long><purpose><b>x</b></purpose></r></"
             "prod_groups>"),
         Failure::Value},
        {"picture without image_id", doc("<products><r id='1'><image2/></r></products>"),
         Failure::Value},
        {"duplicate id on the key", doc("<confs>" + okConf + okConf + "</confs>"), Failure::Sql},
    };
    const QString before = dump();
    for (const auto& c : cases) {
        host = {};
        QString message;
        EXPECT_EQ(failureOf([&] { catalogue(c.xml); }, &message), c.failure) << c.what;
        if (c.failure != Failure::Sql) {
            EXPECT_FALSE(message.isEmpty()) << c.what;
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

    // Cancelled while the document is still being checked: nothing at all happens.
    host = {};
    host.cancelAfter = 0;
    EXPECT_EQ(catalogue(doc("<confs><r id='5' parent_id='0'>m</r></confs>")), -1);
    EXPECT_EQ(media(mediaDoc("<i image_id='8'>QQ==</i>")), -1);
    EXPECT_TRUE(host.positions.empty());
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
        const bool ok = decodeBase64(QByteArrayView(c.text), out, bytes);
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
        Failure failure;
    } cases[] = {
        {"missing image_id", mediaDoc("<i image_id='8'>QQ==</i><i>QQ==</i>"), Failure::Value},
        {"bad Base64", mediaDoc("<i image_id='8'>QQ=</i>"), Failure::Value},
        {"two nodes", mediaDoc("<i image_id='8'>QQ==<![CDATA[QQ==]]></i>"), Failure::Value},
        {"a child element", mediaDoc("<i image_id='8'><b>QQ==</b></i>"), Failure::Value},
        {"duplicate id on the key", mediaDoc("<i image_id='8'>QQ==</i><i image_id='8'>QQ==</i>"),
         Failure::Sql},
        {"NUL between pictures",
         mediaDoc("<i image_id='8'>QQ==</i>" + QByteArray(1, '\0') + "<i image_id='9'>QQ==</i>"),
         Failure::Parse},
        {"character reference to NUL", mediaDoc("<i image_id='8'>QQ&#0;==</i>"), Failure::Parse},
        {"duplicate attribute", mediaDoc("<i image_id='8' image_id='9'>QQ==</i>"), Failure::Parse},
        {"undefined entity", mediaDoc("<i image_id='8'>&b64;</i>"), Failure::Parse},
    };
    for (const auto& c : cases) {
        host = {};
        EXPECT_EQ(failureOf([&] { media(c.xml); }), c.failure) << c.what;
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

TEST_F(ImportTest, LargeTablesAreReadAcrossSlices) {
    QByteArray rows;
    const int n = 20000;  // about 1 MB: the reader takes it in several slices
    for (int i = 1; i <= n; ++i)
        rows += "<r id='" + QByteArray::number(i) + "' brand_id='1' product_id='" +
                QByteArray::number(i % 7) + "'>\n  <code>C " + QByteArray::number(i) +
                " &lt;x&gt;</code>\n</r>\n";
    const QByteArray xml = doc("<cross_codes>" + rows + "</cross_codes><x/>");
    const std::optional<PackageCounts> counts = scanPackage(xml);
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->rootChildren, 2);
    EXPECT_EQ(counts->grandChildren, n);
    EXPECT_EQ(catalogue(xml), n);
    EXPECT_EQ(host.positions.back(), 50);
    EXPECT_EQ(host.positions.size(), size_t(n));
    EXPECT_EQ(value(QStringLiteral("select count(*) || ' ' || sum(id) || ' ' || max(code) "
                                   "from cross_codes where code like 'C % <x>'")),
              QStringLiteral("20000 200010000 C 9999 <x>"));

    // Cancelled early, while rows are still being parsed ahead.
    const QString before = committedDump();
    host = {};
    host.cancelAfter = 10;
    EXPECT_EQ(catalogue(xml), -1);
    EXPECT_EQ(host.positions.size(), 10u);
    EXPECT_EQ(committedDump(), before);
}

// Values and markup longer than the slices the reader feeds to the parser come out whole.
TEST_F(ImportTest, LongValuesAndMarkupSpanSlices) {
    const QByteArray big(700 * 1024, 'v');
    const QByteArray blanks(700 * 1024, ' ');
    QByteArray escaped;
    for (int i = 0; i < 100000; ++i)
        escaped += "ab&amp;\n";
    const struct {
        const char* what;
        QByteArray row;
        QByteArray name;
    } cases[] = {
        {"CDATA", "<r id='1'><name><![CDATA[" + big + "]]></name></r>", big},
        {"text with references and line ends", "<r id='1'><name>" + escaped + "</name></r>",
         QByteArray(escaped).replace("&amp;", "&")},
        {"long attribute and comment",
         "<r id='1' note='" + big + "'><!--" + big + "--><name>n</name></r>", "n"},
        {"blanks only", "<r id='1'><name>" + blanks + "</name></r>", ""},
        {"blanks before CDATA", "<r id='1'><name>" + blanks + "<![CDATA[c]]></name></r>", "c"},
        {"blanks in the text", "<r id='1'><name>" + blanks + "x</name></r>", blanks + 'x'},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(catalogue(doc("<products>" + c.row + "<r id='2'/></products>")), 2) << c.what;
        EXPECT_EQ(value(QStringLiteral("select name from products where id = 1")).toString(),
                  QString::fromUtf8(c.name))
            << c.what;
    }
}

// Documents that are not well-formed, each with the line of its fault. A conforming reader
// refuses every one before anything is written, wherever in the document the fault lies.
TEST_F(ImportTest, DocumentsThatAreNotWellFormedAreRefusedBeforeAnyWrite) {
    const QByteArray row1 = "<catalogue><confs><r id='1' parent_id='0'>a</r>\n";
    const QByteArray tail = "<r id='3' parent_id='0'>c</r></confs></catalogue>";
    QByteArray rows;  // the fault comes after several slices
    for (int i = 1; i <= 20000; ++i)
        rows += "<r id='" + QByteArray::number(i) + "' parent_id='0'>n</r>";
    const struct {
        const char* what;
        QByteArray xml;
        int line;
    } cases[] = {
        {"NUL between rows", row1 + '\0' + "<r id='2' parent_id='0'>b</r>" + tail, 2},
        {"NUL in a text", row1 + "<r id='2' parent_id='0'>b" + '\0' + "</r>" + tail, 2},
        {"character reference to NUL", row1 + "<r id='2' parent_id='0'>b&#0;</r>" + tail, 2},
        {"character reference to a surrogate", row1 + "<r id='2' parent_id='0'>&#xD800;</r>" + tail,
         2},
        {"literal U+0001", row1 + "<r id='2' parent_id='0'>\x01</r>" + tail, 2},
        {"encoded surrogate", row1 + "<r id='2' parent_id='0'>\xED\xA0\x80</r>" + tail, 2},
        {"bare ampersand", row1 + "<r id='2' parent_id='0'>b & c</r>" + tail, 2},
        {"undefined entity", row1 + "<r id='2' parent_id='0'>&foo;</r>" + tail, 2},
        {"duplicate attribute", row1 + "<r id='2' id='4' parent_id='0'>b</r>" + tail, 2},
        {"external document type", "\n<!DOCTYPE catalogue SYSTEM 'c.dtd'>\n" + row1 + tail, 2},
        {"external document type, entity in an attribute",
         "<!DOCTYPE catalogue SYSTEM 'c.dtd'>" + row1 + "<r id='2&foo;' parent_id='0'>b</r>" + tail,
         1},
        {"parameter entity", "<!DOCTYPE catalogue [\n%p;]>" + row1 + tail, 2},
        {"undefined entity of a standalone document with an external document type",
         "<?xml version='1.0' standalone='yes'?><!DOCTYPE catalogue SYSTEM 'c.dtd'>" + row1 +
             "<r id='2&foo;' parent_id='0'>b</r>" + tail,
         2},
        {"internal entity", "<!DOCTYPE catalogue [\n<!ENTITY e 'x'>]>" + row1 + "&e;" + tail, 2},
        {"external entity",
         "<!DOCTYPE catalogue [\n<!ENTITY e SYSTEM 'file:///etc/hostname'>]>" + row1 + "&e;" + tail,
         2},
        {"text after the document element", row1 + tail + "\n<x/>", 3},
        {"cut short", row1 + "\n<r id='2' parent_id='0'>b</r></confs>", 3},
        {"end tag does not match, late",
         doc("<confs>" + rows + "<r id='9' parent_id='0'>x</q></confs>"), 1},
        {"attribute without value",
         doc("<confs>" + rows + "<r id='9' parent_id='0' x>y</r></confs>"), 1},
        {"bad element name", doc("<confs>" + rows + "<r id='9' parent_id='0'><1x/></r></confs>"),
         1},
        {"a second root", doc("<confs>" + rows + "</confs>") + "<second/>", 1},
        {"text before the root", "text" + doc("<confs/>"), 1},
        {"root not closed", doc("<confs>" + rows), 1},
        {"CDATA not closed", doc("<confs><r id='1' parent_id='0'><![CDATA[x]]</r></confs>"), 1},
        {"attribute value not closed", doc("<confs><r id='1' parent_id=\"0>n</r></confs>"), 1},
        {"empty", "", 1},
        {"no root", "<?xml version='1.0'?><!-- only a comment -->", 1},
        {"UTF-16", QByteArray("\xFF\xFE<\0c\0/\0>\0", 10), 1},
        {"UTF-16, big-endian", QByteArray("\xFE\xFF\0<\0c\0/\0>", 10), 1},
    };
    const QString before = dump();
    for (const auto& c : cases) {
        host = {};
        QString message;
        EXPECT_EQ(failureOf([&] { catalogue(c.xml); }, &message), Failure::Parse) << c.what;
        EXPECT_TRUE(message.contains(QStringLiteral("(строка %1, столбец ").arg(c.line)))
            << c.what << ": " << message.toStdString();
        EXPECT_TRUE(host.positions.empty()) << c.what;
        EXPECT_EQ(dump(), before) << c.what;
    }
    EXPECT_EQ(committedDump(), before);
}

TEST_F(ImportTest, MarkupThatLooksLikeTagsIsNoRow) {
    const QByteArray xml =
        "\xEF\xBB\xBF<?xml version='1.0'?>\n<!DOCTYPE c [ <!-- <confs> --> <!ELEMENT c ANY>\n"
        "<!ATTLIST confs x CDATA \"/>\"> ]>\n<!-- <confs> -->\n"
        "<c a='>'><confs x=\"/>\"><r id='1' parent_id='0'><![CDATA[</r><r>]]><!-- </r> --></r>"
        "<r id='2' parent_id='0'>b<?pi </r>?><r><r/></r></r></confs><products/></c>\n<!-- end "
        "-->\n";
    const std::optional<PackageCounts> counts = scanPackage(xml);
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->rootChildren, 2);
    EXPECT_EQ(counts->grandChildren, 2);
    EXPECT_EQ(catalogue(xml), 2);
    EXPECT_EQ(value(QStringLiteral("select group_concat(name, '|') from confs")),
              QStringLiteral("</r><r>|b"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from products")), 0);
}

// Nested entity definitions expand a kilobyte into gigabytes; the document is refused at the
// first definition.
TEST_F(ImportTest, NestedEntityDefinitionsAreRefused) {
    QByteArray xml = "<?xml version='1.0'?>\n<!DOCTYPE catalogue [\n<!ENTITY a0 'lol'>\n";
    for (int i = 1; i < 10; ++i) {
        xml += "<!ENTITY a" + QByteArray::number(i) + " '";
        for (int j = 0; j < 10; ++j)
            xml += "&a" + QByteArray::number(i - 1) + ';';
        xml += "'>\n";
    }
    xml += "]>\n<catalogue><confs><r id='1' parent_id='0'>&a9;</r></confs></catalogue>";
    const QString before = dump();
    try {
        catalogue(xml);
        ADD_FAILURE() << "imported";
    } catch (const XmlError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("(строка 3, столбец ")))
            << e.message().toStdString();
    }
    EXPECT_EQ(dump(), before);
}

// Error texts end up in a message box: a quoted value is cut, whatever its length.
TEST_F(ImportTest, QuotedValuesAreCutInErrorTexts) {
    const QByteArray digits(10 * 1024 * 1024, '7');
    const QString cyrillic = QString(150, QChar(0x0416));
    const QString emoji = QString(99, u'x') + QStringLiteral("\U0001F600\U0001F600");
    const auto details = [](const QByteArray& hp) {
        return doc("<conf_details><r id='1' conf_id='1'><engine_power_hp>" + hp +
                   "</engine_power_hp><engine_power_kw>1</engine_power_kw><prod_date>p</prod_date>"
                   "<prod_date_from>1</prod_date_from><prod_date_to>1</prod_date_to></r>"
                   "</conf_details>");
    };
    const struct {
        const char* what;
        QByteArray xml;
        QString quote;
    } cases[] = {
        {"10 MB of digits in an integer text", details(digits),
         u'«' + QString(100, u'7') + QStringLiteral("…»")},
        {"10 MB of digits in an attribute",
         doc("<confs><r id='" + digits + "' parent_id='0'>x</r></confs>"),
         u'«' + QString(100, u'7') + QStringLiteral("…»")},
        {"150 Cyrillic letters", details(cyrillic.toUtf8()),
         u'«' + cyrillic.left(100) + QStringLiteral("…»")},
        {"a pair not split", details(emoji.toUtf8()), u'«' + emoji.left(99) + QStringLiteral("…»")},
        {"short value whole", details("12a"), QStringLiteral("«12a»")},
    };
    for (const auto& c : cases) {
        try {
            catalogue(c.xml);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const vexo::Error& e) {
            EXPECT_LT(e.message().size(), 300) << c.what;
            EXPECT_TRUE(e.message().contains(c.quote))
                << c.what << ": " << e.message().toStdString();
        }
    }
}

}  // namespace
