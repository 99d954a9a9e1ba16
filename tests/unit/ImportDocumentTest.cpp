// How the imports read their documents: slices, long values, markup, faults in the XML.

#include <gtest/gtest.h>

#include <algorithm>

#include "ImportFixture.h"
#include "import/PackageReader.h"

using namespace vexo;
using namespace vexo::import;
using test::doc;
using test::Failure;
using test::failureOf;
using test::ImportTest;
using test::mediaDoc;

namespace {

// The tables and rows a reader reports, all tables taken.
struct Items {
    int tables = 0;
    int rows = 0;
};

// Drains a RowReader over the whole document, counting each Table and each Row item; the first
// item of any other kind ends the loop. The counts let the reader be checked against catalogue(),
// which imports the same bytes.
Items itemsOf(const QByteArray& xml) {
    RowReader reader(xml, 3);
    Items items;
    for (;;) {
        switch (reader.next()) {
            case RowReader::Item::Table:
                ++items.tables;
                break;
            case RowReader::Item::Row:
                ++items.rows;
                break;
            default:
                return items;
        }
    }
}

// Checks that slice ends lose or double no row: all 20000 rows come back, each gives one progress
// position, positions rise from 1 to 50 without going back, and every code has its &lt;x&gt;
// decoded.
TEST_F(ImportTest, LargeTablesAreReadAcrossSlices) {
    QByteArray rows;
    const int n = 20000;  // about 1 MB: the reader takes it in several slices
    // Ids run 1..20000, so the sum checked below is 20000 × 20001 / 2 = 200010000.
    for (int i = 1; i <= n; ++i)
        rows += "<r id='" + QByteArray::number(i) + "' brand_id='1' product_id='" +
                QByteArray::number(i % 7) + "'>\n  <code>C " + QByteArray::number(i) +
                " &lt;x&gt;</code>\n</r>\n";
    // The trailing empty <x/> is a second table with no rows, hence two tables but only n rows.
    const QByteArray xml = doc("<cross_codes>" + rows + "</cross_codes><x/>");
    const Items items = itemsOf(xml);
    EXPECT_EQ(items.tables, 2);
    EXPECT_EQ(items.rows, n);
    EXPECT_EQ(catalogue(xml), n);
    EXPECT_EQ(host.positions.size(), size_t(n));
    EXPECT_EQ(host.positions.front(), 1);
    EXPECT_EQ(host.positions.back(), 50);
    EXPECT_TRUE(std::is_sorted(host.positions.begin(), host.positions.end()));
    // max(code) compares text, so "C 9999 <x>" beats "C 20000 <x>" because '9' sorts after '2';
    // the count of 20000 shows every code matched the decoded <x> pattern.
    EXPECT_EQ(value(QStringLiteral("select count(*) || ' ' || sum(id) || ' ' || max(code) "
                                   "from cross_codes where code like 'C % <x>'")),
              QStringLiteral("20000 200010000 C 9999 <x>"));

    // Cancelled early, while rows are still being parsed ahead.
    const QString before = committedDump();
    // before was taken after the full import, so it holds that run's committed rows; host is reset
    // so cancelAfter and positions start afresh.
    host = {};
    host.cancelAfter = 10;
    // Ten progress reports in, the run stops, returns -1 and leaves the first run's committed rows
    // untouched.
    EXPECT_EQ(catalogue(xml), -1);
    EXPECT_EQ(host.positions.size(), 10u);
    EXPECT_EQ(committedDump(), before);
}

// Values and markup longer than the slices the reader feeds to the parser come out whole.
TEST_F(ImportTest, LongValuesAndMarkupSpanSlices) {
    const QByteArray big(700 * 1024, 'v');
    const QByteArray blanks(700 * 1024, ' ');
    // escaped is 100000 lines of 8 bytes; every &amp; must decode to & wherever the slice ends
    // fall.
    QByteArray escaped;
    for (int i = 0; i < 100000; ++i)
        escaped += "ab&amp;\n";
    // Each case pairs one row with the name it must store: blanks alone store nothing, blanks
    // before a CDATA node are dropped, blanks followed by text are kept, and the huge attribute
    // and comment are skipped.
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
        // A second row follows each long one, so a count of 2 shows reading resumed after the long
        // value.
        ASSERT_EQ(catalogue(doc("<products>" + c.row + "<r id='2'/></products>")), 2) << c.what;
        // toString() makes NULL and empty compare alike, so the blanks-only case accepts either.
        EXPECT_EQ(value(QStringLiteral("select name from products where id = 1")).toString(),
                  QString::fromUtf8(c.name))
            << c.what;
    }
}

// Documents that are not well-formed, each with the line of its fault. A conforming reader
// refuses every one wherever in the document the fault lies; what the rows before it wrote is
// rolled back.
TEST_F(ImportTest, DocumentsThatAreNotWellFormedAreRefusedAndLeaveTheDatabaseAsItWas) {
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
    // Compared through the open connection, so rows left in an open transaction would also show;
    // the final committedDump() checks that nothing reached the file either.
    const QString before = dump();
    for (const auto& c : cases) {
        host = {};
        QString message;
        EXPECT_EQ(failureOf([&] { catalogue(c.xml); }, &message), Failure::Parse) << c.what;
        EXPECT_TRUE(message.contains(QStringLiteral("(строка %1, столбец ").arg(c.line)))
            << c.what << ": " << message.toStdString();
        // Successful imports elsewhere leave showWaiting at 1; a refused one must leave it at 0.
        EXPECT_EQ(host.showWaiting, 0) << c.what;
        EXPECT_EQ(dump(), before) << c.what;
    }
    EXPECT_EQ(committedDump(), before);
}

// A fault met only after thousands of rows of several tables were written: the error is the one
// a fault at the start gives, and every table is as it was, the products' snapshot included.
TEST_F(ImportTest, AFaultNearTheEndRollsBackEveryRowWrittenBeforeIt) {
    // One line per row or picture so fault lines can be counted; pictures get ids 1..20000, two
    // per pass.
    QByteArray confs, products, pictures;
    for (int i = 1; i <= 10000; ++i) {
        const QByteArray id = QByteArray::number(i);
        confs += "<r id='" + id + "' parent_id='0'>n" + id + "</r>\n";
        products += "<r id='" + id + "'><name>P" + id + "</name><image1 image_id='1'/></r>\n";
        pictures += "<i image_id='" + id + "'>QUI=</i>\n<i image_id='" +
                    QByteArray::number(i + 10000) + "'>QQ==</i>\n";
    }
    // The tables take lines 1 to 20005, the pictures lines 2 to 20001.
    const QByteArray tables =
        "<catalogue>\n<confs>\n" + confs + "</confs>\n<products>\n" + products + "</products>\n";
    const struct {
        const char* what;
        bool media;
        QByteArray xml;
        const char* message;
    } cases[] = {
        {"end tag does not match", false,
         tables + "<cross_codes><r id='1' brand_id='1' product_id='1'><code>c</cod></r>"
                  "</cross_codes></catalogue>\n",
         "Ошибка разбора XML: mismatched tag (строка 20006, столбец 61)"},
        {"cut short", false, tables + "<cross_codes>",
         "Ошибка разбора XML: no element found (строка 20006, столбец 14)"},
        {"a second document element", false, tables + "</catalogue>\n<catalogue/>",
         "Ошибка разбора XML: junk after document element (строка 20007, столбец 1)"},
        {"reference to NUL in the last picture", true,
         mediaDoc(pictures + "<i image_id='0'>QQ&#0;==</i>\n"),
         "Ошибка разбора XML: reference to invalid character number (строка 20002, столбец 19)"},
    };
    const QString before = dump();
    for (const auto& c : cases) {
        host = {};
        QString message;
        EXPECT_EQ(failureOf([&] { c.media ? media(c.xml) : catalogue(c.xml); }, &message),
                  Failure::Parse)
            << c.what;
        EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.what;
        // More than 10000 progress reports show the fault surfaced only after the first table, or
        // half the pictures, had been processed.
        EXPECT_GT(host.positions.size(), 10000u) << c.what << ": met before the rows were written";
        EXPECT_EQ(host.showWaiting, 0) << c.what;
        // The whole dump must match the seed, so every table written before the fault, _m_products
        // included, was rolled back.
        EXPECT_EQ(dump(), before) << c.what;
    }
    EXPECT_EQ(committedDump(), before);
}

// A value fault early in a document that does not parse further on: the document is the fault
// (a data error), as if the value had been right; a well-formed one keeps its value fault.
TEST_F(ImportTest, ADocumentThatDoesNotParseIsTheFaultWhateverValueFaultCameFirst) {
    QByteArray confs, pictures;
    for (int i = 1; i <= 20000; ++i) {  // the end lies several slices on
        confs += "<r id='" + QByteArray::number(i) + "' parent_id='0'>n</r>\n";
        pictures += "<i image_id='" + QByteArray::number(i) + "'>QQ==</i>\n";
    }
    // The first confs row lacks an id: a value fault met before any other row.
    const QByteArray noId = "<confs><r parent_id='0'>a</r>\n" + confs + "</confs>";
    // Q!== is not Base64, a value fault in the very first picture.
    const QByteArray badPicture = "<i image_id='1'>Q!==</i>\n" + pictures;
    // The expected failure turns only on whether the rest parses: Parse when the end is malformed
    // or cut short, Value only when the document is well-formed.
    const struct {
        const char* what;
        bool media;
        QByteArray xml;
        Failure failure;
    } cases[] = {
        {"first row without id, end malformed", false, doc(noId + "<products></catalogue>"),
         Failure::Parse},
        {"first row without id, cut short", false, "<catalogue>" + noId, Failure::Parse},
        {"first row without id, well-formed", false, doc(noId), Failure::Value},
        {"first picture not Base64, end malformed", true, "<media>\n" + badPicture + "</medi>",
         Failure::Parse},
        {"first picture not Base64, well-formed", true, mediaDoc(badPicture), Failure::Value},
    };
    const QString before = dump();
    for (const auto& c : cases) {
        host = {};
        EXPECT_EQ(failureOf([&] { c.media ? media(c.xml) : catalogue(c.xml); }), c.failure)
            << c.what;
        EXPECT_EQ(dump(), before) << c.what;
    }
    EXPECT_EQ(committedDump(), before);
}

// Every look-alike tag sits where it is not markup: in a comment, the internal subset, an
// attribute value or ATTLIST default, a CDATA section or a processing instruction, and elements
// nested in a row are not rows. So two tables and two rows are found, </r><r> is stored as it
// stands, the second row keeps only the b before the instruction, and a leading UTF-8 byte order
// mark is accepted.
TEST_F(ImportTest, MarkupThatLooksLikeTagsIsNoRow) {
    const QByteArray xml =
        "\xEF\xBB\xBF<?xml version='1.0'?>\n<!DOCTYPE c [ <!-- <confs> --> <!ELEMENT c ANY>\n"
        "<!ATTLIST confs x CDATA \"/>\"> ]>\n<!-- <confs> -->\n"
        "<c a='>'><confs x=\"/>\"><r id='1' parent_id='0'><![CDATA[</r><r>]]><!-- </r> --></r>"
        "<r id='2' parent_id='0'>b<?pi </r>?><r><r/></r></r></confs><products/></c>\n<!-- end "
        "-->\n";
    const Items items = itemsOf(xml);
    EXPECT_EQ(items.tables, 2);
    EXPECT_EQ(items.rows, 2);
    EXPECT_EQ(catalogue(xml), 2);
    EXPECT_EQ(value(QStringLiteral("select group_concat(name, '|') from confs")),
              QStringLiteral("</r><r>|b"));
    // The seed held two products; the empty <products/> still deletes them.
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
    // Only an XmlError is the expected outcome; any other exception escapes and fails the test.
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
    // 10 MiB of the digit 7, far past the int range.
    const QByteArray digits(10 * 1024 * 1024, '7');
    // Two-byte UTF-8 letters: the cut keeps 100 letters, not 100 bytes.
    const QString cyrillic = QString(150, QChar(0x0416));
    // Two emoji after 99 letters, each a UTF-16 surrogate pair: a cut at 100 units would split the
    // first pair, so the quote stops at 99.
    const QString emoji = QString(99, u'x') + QStringLiteral("\U0001F600\U0001F600");
    // The other fields are valid, so engine_power_hp is the only value at fault.
    const auto details = [](const QByteArray& hp) {
        return doc("<conf_details><r id='1' conf_id='1'><engine_power_hp>" + hp +
                   "</engine_power_hp><engine_power_kw>1</engine_power_kw><prod_date>p</prod_date>"
                   "<prod_date_from>1</prod_date_from><prod_date_to>1</prod_date_to></r>"
                   "</conf_details>");
    };
    // A quote is the value in « », cut to 100 characters and ended with …; 12a is short and shows
    // whole without ….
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
            // The message stays under 300 characters even for the 10 MB inputs.
            EXPECT_LT(e.message().size(), 300) << c.what;
            EXPECT_TRUE(e.message().contains(c.quote))
                << c.what << ": " << e.message().toStdString();
        }
    }
}

}  // namespace
