/*
 * Runs the catalogue and media imports against a seeded SQLite file and checks how each value form
 * lands in its column, the strict integer, decimal and Base64 parsers, and that a bad value, SQL
 * error or cancellation leaves every table as it was. Other cases cover the products snapshot,
 * tables left out or met twice, progress positions, the exact statements sent, the page cache
 * setting and pictures with and without a key on id.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ImportFixture.h"
#include "import/XmlRead.h"

using namespace vexo;
using namespace vexo::import;
using test::doc;
using test::Failure;
using test::failureOf;
using test::ImportTest;
using test::mediaDoc;

namespace {

// SQLite's || yields NULL if any part is NULL, so each expected string also proves absent or blank
// fields were stored as empty text. The cases show a leading + accepted, spaces around text kept,
// blanks-only text stored empty unless written as references, and prod_groups fields keeping their
// first non-blank node (first, text) and dropping the rest.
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

// Decimals may carry a sign, a leading or trailing point and an exponent; a comma, whitespace,
// inf, nan, a lone point or a bare e are refused. Integers allow a sign and the full 32-bit range,
// but no blanks, fraction, hex or overflow.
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
    // The minimum is written -2147483647 - 1 since 2147483648 alone does not fit in an int.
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

// Several cases put a valid row before the bad one, so equal dumps prove rows already inserted
// were rolled back. Products' name must be one text node and a confs row must start with text; the
// duplicate id fails in SQL on the table's key.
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
        // failureOf captures no message for SQL errors, so only the other kinds are checked for
        // one.
        if (c.failure != Failure::Sql) {
            EXPECT_FALSE(message.isEmpty()) << c.what;
        }
        EXPECT_EQ(host.showWaiting, 0) << c.what;
        EXPECT_EQ(dump(), before) << c.what;
    }
    EXPECT_EQ(committedDump(), before);
}

// Product 10 sets only image3, so the other image ids are NULL, while the absent teaser gives an
// empty, non-NULL contents. _m_products then holds the products as they were before the import (1
// OLD-1, 2 OLD-2), the seed's 7 SNAP gone, and the reconnect shows this was committed.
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
    db::Query q(conn, QStringLiteral("select * from products where id = 10"));
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.null(q.column(QStringLiteral("image1_id"))));
    EXPECT_TRUE(q.null(q.column(QStringLiteral("image2_id"))));
    EXPECT_EQ(q.integer(q.column(QStringLiteral("image3_id"))), 33);
    EXPECT_TRUE(q.null(q.column(QStringLiteral("image4_id"))));
    EXPECT_EQ(q.valueOf(q.column(QStringLiteral("contents"))), QVariant(QString()));
    EXPECT_FALSE(q.null(q.column(QStringLiteral("contents"))));
    q.reset();
    EXPECT_EQ(value(QStringLiteral("select image1_id || image2_id || image3_id || image4_id "
                                   "from products where id = 1")),
              QStringLiteral("1234"));
}

// With no products element, products and _m_products keep their rows. The declared windows-1251 is
// ignored, so the UTF-8 name is stored as written; the empty <cross_codes/> deletes the seed's
// code, and only the one brand row counts.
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

// The count is rows inserted, 3, though the second <confs> deletes the first two, leaving only
// 1second.
TEST_F(ImportTest, ATableMetTwiceIsEmptiedAgain) {
    EXPECT_EQ(
        catalogue(doc("<confs><r id='1' parent_id='0'>a</r><r id='2' parent_id='0'>b</r></confs>"
                      "<confs><r id='1' parent_id='0'>second</r></confs>")),
        3);
    EXPECT_EQ(value(QStringLiteral("select group_concat(id || name) from confs")),
              QStringLiteral("1second"));
}

// "== _m_products\n" is 15 characters, so removing them must give the old dump: the only change is
// the new, empty snapshot table, listed first.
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

// Each import fills 50 steps of the bar in proportion to the bytes of its document read: a table
// that is not imported takes its share too.
TEST_F(ImportTest, ProgressRunsFromTheBaseAndCountsSkippedTables) {
    host.last = 50;  // a media import left the bar half full
    const QByteArray xml =
        doc("<confs><r id='1' parent_id='0'>a</r><r id='2' parent_id='0'>b</r></confs>"
            "<unknown><x/><y/></unknown>");
    // The 18 bytes of <catalogue><confs> plus 29 per row give those ends.
    ASSERT_EQ(xml.size(), 123);  // the rows end at bytes 47 and 76
    EXPECT_EQ(catalogue(xml), 2);
    EXPECT_EQ(host.positions, (std::vector<int>{70, 81}));
    EXPECT_EQ(host.showWaiting, 1);
    // A third of 50 steps is 16.67, reported as 17; reading all bytes reaches the full 50.
    EXPECT_EQ(catalogueProgress(0, 1, 3), 17);
    EXPECT_EQ(catalogueProgress(0, 3, 3), 50);
    EXPECT_EQ(catalogueProgress(50, 100, 100), 100);
    // 3 GiB of 6 GiB is half of 50, so 25 on top of the base 50; byte counts past 2 GiB must not
    // overflow.
    EXPECT_EQ(catalogueProgress(50, qint64(3) << 30, qint64(6) << 30), 75);  // past 2 GiB
    // mediaProgress has no base: 0 bytes give 0 and all 121 give 50.
    EXPECT_EQ(mediaProgress(0, 121), 0);
    EXPECT_EQ(mediaProgress(121, 121), 50);
}

TEST_F(ImportTest, CancellingHalfwayThroughProductsRollsEverythingBack) {
    const QString before = dump();
    host.cancelAfter = 3;  // confs row, then two of four products
    // The third report cancels: -1, no waiting shown, and neither the connection nor the file
    // keeps the confs row or the products already inserted.
    EXPECT_EQ(catalogue(doc("<confs><r id='5' parent_id='0'>m</r></confs><products>"
                            "<r id='11'/><r id='12'/><r id='13'/><r id='14'/></products>")),
              -1);
    EXPECT_EQ(host.positions.size(), 3u);
    EXPECT_EQ(host.showWaiting, 0);
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(committedDump(), before);

    // Cancelled before the first row: nothing at all happens.
    host = {};
    // With cancelAfter = 0 both imports return -1 before reporting any position.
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
    // Tracing stops before sql goes out of scope, since the connection outlives it and the
    // callback holds its address.
    sqlite3_trace_v2(conn.handle(), 0, nullptr, nullptr);
    // The sequence must match exactly, tabs included: the products snapshot, deleting products,
    // clearing the two state tables, the per-row insert, then prod_groups; it ends with COMMIT
    // followed by BEGIN, leaving a new transaction open.
    const QStringList expected = {
        QStringLiteral("CREATE TABLE if not exists _m_products (id INTEGER, name VARCHAR(50))"),
        QStringLiteral("delete from _m_products"),
        QStringLiteral("insert into _m_products (id, name) select id, name from products"),
        QStringLiteral("delete from products"),
        // The codes change: their similar codes are marked to be made again.
        QStringLiteral("CREATE TABLE IF NOT EXISTS similar_codes_state (fingerprint TEXT)"),
        QStringLiteral("DELETE FROM similar_codes_state"),
        // So is the word index, which products and groups are indexed by.
        QStringLiteral("CREATE TABLE IF NOT EXISTS product_words_state (fingerprint TEXT)"),
        QStringLiteral("DELETE FROM product_words_state"),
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

// The cache size set beforehand must read back unchanged after an import.
TEST_F(ImportTest, PageCacheIsRestoredAfterwards) {
    conn.execute(QStringLiteral("PRAGMA cache_size = -2000"));
    catalogue(doc("<confs><r id='1' parent_id='0'>a</r></confs>"));
    EXPECT_EQ(value(QStringLiteral("PRAGMA cache_size")), -2000);
}

TEST_F(ImportTest, MediaReplacesImagesWithProgressPerPicture) {
    // The <p> element is stored like an <i> one, giving image 7 an empty blob, and the CDATA value
    // decodes like text.
    EXPECT_EQ(media(mediaDoc("<i image_id='4'>QQ==</i>\n<i image_id='5'>QUI=</i>\n"
                             "<i image_id='6'><![CDATA[QUJD]]></i>\n<p image_id='7'/>\n")),
              0);
    EXPECT_EQ(host.positions, (std::vector<int>{14, 24, 39, 47}));  // 121 bytes
    EXPECT_EQ(host.showWaiting, 1);
    conn.reconnect();
    EXPECT_EQ(dump().section(QStringLiteral("== images\n"), 1).section(QStringLiteral("=="), 0, 0),
              QStringLiteral("i4|b41|\ni5|b4142|\ni6|b414243|\ni7|b|\n"));
}

// An empty media root still deletes every image.
TEST_F(ImportTest, MediaRootWithoutChildrenEmptiesImages) {
    EXPECT_EQ(media("<media/>"), 0);
    EXPECT_TRUE(host.positions.empty());
    EXPECT_EQ(host.showWaiting, 1);
    conn.reconnect();
    EXPECT_EQ(value(QStringLiteral("select count(*) from images")), 0);
}

// Padding is required and must end the text; whitespace, the URL-safe - and _, and characters
// outside the standard alphabet are refused. bytes gives the decoded length the check uses rather
// than out's size; empty text decodes to zero bytes.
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

// Each failure kind, and a cancel after two pictures, must leave images as seeded.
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
    // With a keyless images table the same duplicate id inserts twice, so the SQL failure
    // elsewhere comes from the key, not from a check in the import.
    open(QStringLiteral("drop table images; create table images (id INTEGER, image BLOB);"));
    EXPECT_EQ(media(mediaDoc("<i image_id='8'>QQ==</i><i image_id='8'>QUI=</i>")), 0);
    EXPECT_EQ(value(QStringLiteral("select count(*) from images where id = 8")), 2);
}

}  // namespace
