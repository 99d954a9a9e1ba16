// "vexo-admin lookup" against the demo catalogue: each kind of question, both outputs, each
// exit code, and the same answers as the catalogue layer the pages use.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

#include "CatalogueFixture.h"
#include "Commands.h"
#include "DemoGen.h"
#include "TestSupport.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Codes.h"
#include "catalogue/SimilarCodes.h"
#include "core/CustomerList.h"
#include "db/CatalogueDatabase.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "settings/Distribution.h"

using namespace vexo;

namespace {

// The result of one in-process run of the admin command: its exit code, plus all it wrote to
// standard output and to standard error. json() parses out as a single JSON document. Output that
// is not a JSON object gives an empty object, so a field check then fails rather than crashing.
struct Outcome {
    int rc;
    QString out;
    QString err;
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

// The fields of one line of the text output, their escapes undone.
QStringList fieldsOf(const QString& line) {
    QStringList fields;
    // Splitting on raw tabs first works only because the text output escapes tabs inside values.
    // Each backslash sequence is then undone; for example, backslash-t inside 'A', backslash-t,
    // 'B' gives A, a real tab, and B.
    for (const QString& f : line.split(QLatin1Char('\t'))) {
        QString v;
        for (qsizetype i = 0; i < f.size(); ++i) {
            if (f[i] != QLatin1Char('\\')) {
                v += f[i];
                continue;
            }
            // A backslash as the last character reads as a null QChar. That matches no escape and
            // lands on the marker text, which makes the comparison fail visibly.
            const QChar e = ++i < f.size() ? f[i] : QChar();
            if (e == QLatin1Char('t'))
                v += QLatin1Char('\t');
            else if (e == QLatin1Char('r'))
                v += QLatin1Char('\r');
            else if (e == QLatin1Char('n'))
                v += QLatin1Char('\n');
            else if (e == QLatin1Char('\\'))
                v += QLatin1Char('\\');
            else if (e == QLatin1Char('u') && i + 4 < f.size()) {
                // The four hex digits after 'u' become one UTF-16 unit. A 'u' with fewer than four
                // characters left falls through to the marker. Advancing i by 4 skips the digits
                // just read.
                v += QChar(char16_t(f.mid(i + 1, 4).toUShort(nullptr, 16)));
                i += 4;
            } else
                v += QStringLiteral("<no such escape>");
        }
        fields << v;
    }
    return fields;
}

// A JSON value as the text output writes it.
QString shown(const QJsonValue& v) {
    // Null becomes an empty field. Numbers print with up to 15 significant digits, so 501.0 shows
    // as 501. Any other value goes through toString, so a bool or an object shows as empty.
    if (v.isNull())
        return QString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// Fields come out in the given key order. A missing key reads as undefined, which is neither null
// nor a number, so it also shows as empty.
QStringList shown(const QJsonObject& o, const QStringList& keys) {
    QStringList fields;
    for (const QString& k : keys)
        fields << shown(o.value(k));
    return fields;
}

// All tests in this suite share one generated demo catalogue, written twice: once plain and once
// encrypted with the distribution's default database password. An open catalogue layer over the
// plain copy serves as the reference answer the command must agree with.
class LookupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir;
        demogen::Options o;
        o.output = dir->file(QStringLiteral("plain/vexo.db"));
        // Each target directory is made before its generate call, so the output path exists.
        QDir().mkpath(dir->file(QStringLiteral("plain")));
        demogen::generate(o);
        o.output = dir->file(QStringLiteral("encrypted/vexo.db"));
        QDir().mkpath(dir->file(QStringLiteral("encrypted")));
        // The password is set only after the plain copy was generated, which is what leaves the
        // first file unencrypted.
        o.password = settings::Distribution::defaults().databasePassword;
        demogen::generate(o);
        // The reference database and catalogue layer open only the plain copy.
        database = new db::CatalogueDatabase(plain(), true, {});
        database->open();
        catalogue = new catalogue::Catalogue(database->connection());
    }
    // Objects are deleted in reverse order of creation: the catalogue layer before the database
    // whose connection it uses, and the temporary directory last.
    static void TearDownTestSuite() {
        delete catalogue;
        delete database;
        delete dir;
    }
    static QString plain() { return dir->file(QStringLiteral("plain/vexo.db")); }
    static QString encrypted() { return dir->file(QStringLiteral("encrypted/vexo.db")); }
    // Returns the first column of the first row, or a null QVariant when there are no rows. Tests
    // use it to pick real codes and ids from the demo data instead of hard-coding them.
    static QVariant scalar(const QString& sql) {
        db::Query q(database->connection(), sql);
        return q.next() ? q.valueOf(0) : QVariant();
    }
    // Puts 'lookup' before the arguments and runs the admin entry point in process, capturing both
    // streams in strings. The flushes are needed because QTextStream buffers, and without them the
    // strings could miss their tail.
    static Outcome lookup(QStringList args) {
        QString out, err;
        QTextStream o(&out), e(&err);
        const int rc = admin::runAdmin(QStringList{QStringLiteral("lookup")} + args, o, e);
        o.flush();
        e.flush();
        return {rc, out, err};
    }

    // These are static so that the generation runs once per suite: SetUpTestSuite fills them and
    // TearDownTestSuite frees them.
    static test::TempDir* dir;
    static db::CatalogueDatabase* database;
    static catalogue::Catalogue* catalogue;
};

test::TempDir* LookupTest::dir = nullptr;
db::CatalogueDatabase* LookupTest::database = nullptr;
catalogue::Catalogue* LookupTest::catalogue = nullptr;

TEST_F(LookupTest, CodesAnswerAsThePageDoesInBothOutputs) {
    // The first six characters of the lowest-id product's name serve as a partial code. The
    // assertion below stops the test if the catalogue layer finds nothing for it.
    const QString code =
        scalar(QStringLiteral("select name from products order by id limit 1")).toString().left(6);
    const QList<catalogue::CodeHit> expected =
        catalogue->searchCodes(catalogue::SearchKind::OwnCode, code).hits;
    ASSERT_FALSE(expected.isEmpty());

    // Only the text run gets a leading blank, so the command must trim it. Each text line is the
    // product id, a tab and the code, in the same order as the catalogue's hits.
    const Outcome text = lookup({plain(), QStringLiteral("--code"), QStringLiteral(" ") + code});
    EXPECT_EQ(text.rc, 0) << text.err.toStdString();
    const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_EQ(lines[0],
              QString::number(expected[0].productId) + QLatin1Char('\t') + expected[0].code);

    // The JSON run must report the same count under 'found' and end on the same last hit as the
    // catalogue, which checks the order at the far end as well.
    const Outcome json =
        lookup({plain(), QStringLiteral("--code"), code, QStringLiteral("--json")});
    EXPECT_EQ(json.rc, 0);
    const QJsonObject o = json.json();
    EXPECT_EQ(o[QStringLiteral("query")][QStringLiteral("kind")].toString(),
              QStringLiteral("code"));
    EXPECT_EQ(o[QStringLiteral("found")].toInt(), expected.size());
    const QJsonArray products = o[QStringLiteral("products")].toArray();
    ASSERT_EQ(products.size(), expected.size());
    EXPECT_EQ(products.last()[QStringLiteral("id")].toInt(), expected.last().productId);
    EXPECT_EQ(products.last()[QStringLiteral("code")].toString(), expected.last().code);
}

TEST_F(LookupTest, CrossCodesAndTheOwnCodeFallBack) {
    // Takes the eleventh cross code by id. It is typed in lower case below, so the lookup must
    // ignore case.
    const QString code =
        scalar(QStringLiteral("select code from cross_codes order by id limit 1 offset 10"))
            .toString();
    const Outcome json =
        lookup({plain(), QStringLiteral("--cross"), code.toLower(), QStringLiteral("--json")});
    EXPECT_EQ(json.rc, 0) << json.err.toStdString();
    const QJsonObject o = json.json();
    // A real competitor code must be answered from the cross codes themselves, so ownCodes must be
    // false.
    EXPECT_FALSE(o[QStringLiteral("ownCodes")].toBool());
    const auto expected = catalogue->searchCodes(catalogue::SearchKind::CrossCode, code);
    ASSERT_EQ(o[QStringLiteral("hits")].toArray().size(), expected.hits.size());
    EXPECT_EQ(o[QStringLiteral("hits")].toArray()[0][QStringLiteral("productId")].toInt(),
              expected.hits[0].productId);

    // The brand's own code: listed under "VEXO", in the text form too.
    const QString own =
        scalar(QStringLiteral("select name from products order by id limit 1")).toString();
    // A product's own name goes to --cross with no --json, so the fallback is checked in the text
    // form.
    const Outcome fallBack = lookup({plain(), QStringLiteral("--cross"), own});
    EXPECT_EQ(fallBack.rc, 0);
    EXPECT_TRUE(fallBack.out.contains(QStringLiteral("\tVEXO\t") + own))
        << fallBack.out.toStdString();
}

// A code typed as people type it finds nothing, as the page's search would, and is offered
// the similar codes: in JSON beside the empty hits, in text after a line "similar"; the exit
// code still says nothing was found.
TEST_F(LookupTest, SimilarCodesAreOfferedWhenNothingIsFound) {
    // Picks the first product code that starts with two letters and a blank and holds a dash
    // further on, so removing blanks and dashes really changes it.
    const QString code =
        scalar(QStringLiteral("select name from products where name like 'VX %-%' order by id "
                              "limit 1"))
            .toString();
    // A competitor code with a "/", which people leave out; its similar codes made again, as the
    // program does when the codes change.
    const QString crossCode = QStringLiteral("W 140/53");
    database->connection().rollback();  // its read would hold the file
    // The new row takes the next free id and reuses the smallest brand id and product id already
    // present, so no new brand or product is needed.
    test::execSql(
        plain(),
        QStringLiteral(
            "insert into cross_codes (id, brand_id, product_id, "
            "code) select max(id) + 1, min(brand_id), min(product_id), '%1' from cross_codes")
            .arg(crossCode));
    {
        // A separate connection rebuilds the similar codes. Its scope ends before the lookups run
        // against the same file.
        db::Conn conn;
        conn.setDatabase(plain());
        conn.connect();
        catalogue::refreshSimilarCodes(conn);
    }
    ASSERT_FALSE(code.isEmpty());
    // The brand's code without blanks and dashes, in lower case with a Cyrillic look-alike; the
    // competitor code without its blanks and slashes.
    QString typed = code.toLower().remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
    // Swapping the Latin x for a look-alike makes the typed form differ from the stored code in
    // more than case and separators.
    typed.replace(QLatin1Char('x'), QChar(0x0445));  // Cyrillic "х"
    QString crossTyped = crossCode;
    crossTyped.remove(QLatin1Char(' ')).remove(QLatin1Char('/'));
    // One row per kind of question: the option, the typed input, the JSON key of the hits that
    // must be empty, the value that must be offered, and the key that holds it.
    struct Case {
        const char* option;
        QString input;
        const char* hitsKey;
        QString offered;  // a field every offered item has
        const char* offeredKey;
    };
    // Both searches must find nothing, which means exit code 1, found 0 and empty hits, while
    // 'similar' must include the stored value.
    for (const Case& c : {Case{"--code", typed, "products", code, "code"},
                          Case{"--cross", crossTyped, "hits", crossCode, "crossCode"}}) {
        SCOPED_TRACE(c.option);
        const Outcome json =
            lookup({plain(), QString::fromLatin1(c.option), c.input, QStringLiteral("--json")});
        EXPECT_EQ(json.rc, 1) << json.err.toStdString();
        const QJsonObject o = json.json();
        EXPECT_EQ(o[QStringLiteral("found")].toInt(), 0);
        EXPECT_TRUE(o[QString::fromLatin1(c.hitsKey)].toArray().isEmpty());
        const QJsonArray similar = o[QStringLiteral("similar")].toArray();
        ASSERT_FALSE(similar.isEmpty());
        bool seen = false;
        for (const QJsonValue& v : similar)
            seen |= v[QString::fromLatin1(c.offeredKey)].toString() == c.offered;
        EXPECT_TRUE(seen);
        // The same item shape as the hits.
        EXPECT_EQ(similar[0].toObject().keys().size(),
                  c.option == QByteArrayView("--code") ? 2 : 4);

        // The text output opens with the line 'similar' and then gives one line per offered item,
        // so it has one line more than the JSON list.
        const Outcome text = lookup({plain(), QString::fromLatin1(c.option), c.input});
        EXPECT_EQ(text.rc, 1);
        const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], QStringLiteral("similar"));
        EXPECT_EQ(lines.size() - 1, similar.size());
        EXPECT_TRUE(text.out.contains(c.offered));
    }
    // A code that is found offers nothing more.
    const Outcome found =
        lookup({plain(), QStringLiteral("--code"), code, QStringLiteral("--json")});
    // The stored code, typed exactly, exits 0, and the JSON then has no 'similar' key at all.
    EXPECT_EQ(found.rc, 0);
    EXPECT_FALSE(found.json().contains(QStringLiteral("similar")));
}

TEST_F(LookupTest, VehiclesNarrowByMakeModelAndVolume) {
    // Picks the top-level row (parent_id 0) with the most detail rows three levels down, so the
    // narrowing below has data to count.
    const int make =
        scalar(QStringLiteral("select c1.id from confs c1 join confs c2 on c2.parent_id = c1.id "
                              "join confs c3 on c3.parent_id = c2.id join conf_details cd on "
                              "cd.conf_id = c3.id where c1.parent_id = 0 group by c1.id "
                              "order by count(*) desc limit 1"))
            .toInt();
    const QString makeName =
        scalar(QStringLiteral("select name from confs where id = %1").arg(make)).toString();
    // Takes the alphabetically first model of that make, then the first volume of that model.
    // Either may have no configurations, and the expected exit code allows for that.
    const int model =
        scalar(QStringLiteral("select id from confs where parent_id = %1 order by name limit 1")
                   .arg(make))
            .toInt();
    const QString modelName =
        scalar(QStringLiteral("select name from confs where id = %1").arg(model)).toString();
    const int volume =
        scalar(QStringLiteral("select id from confs where parent_id = %1 order by name limit 1")
                   .arg(model))
            .toInt();
    const QString volumeName =
        scalar(QStringLiteral("select name from confs where id = %1").arg(volume)).toString();
    struct Case {
        QString path;
        catalogue::Scope scope;
        int id;
    };
    // The make alone is given in upper case, to show that matching ignores case. Deeper levels are
    // joined with '/'.
    for (const Case& c :
         {Case{makeName.toUpper(), catalogue::Scope::Make, make},
          Case{makeName + QLatin1Char('/') + modelName, catalogue::Scope::Model, model},
          Case{makeName + QLatin1Char('/') + modelName + QLatin1Char('/') + volumeName,
               catalogue::Scope::Volume, volume}}) {
        SCOPED_TRACE(c.path.toStdString());
        // The catalogue layer's count for the same scope and id is the expected size. With zero,
        // the command must exit 1.
        const int expected = int(catalogue->configurations(c.scope, c.id).size());
        const Outcome json =
            lookup({plain(), QStringLiteral("--vehicle"), c.path, QStringLiteral("--json")});
        EXPECT_EQ(json.rc, expected > 0 ? 0 : 1);
        const QJsonArray list = json.json()[QStringLiteral("configurations")].toArray();
        EXPECT_EQ(list.size(), expected);
        if (!list.isEmpty()) {
            EXPECT_EQ(list[0][QStringLiteral("make")].toString(), makeName);
            EXPECT_FALSE(list[0][QStringLiteral("years")].toString().startsWith(QLatin1Char(' ')));
        }
        const Outcome text = lookup({plain(), QStringLiteral("--vehicle"), c.path});
        // Each configuration is one text line, so counting line feeds counts configurations.
        EXPECT_EQ(text.out.count(QLatin1Char('\n')), expected);
    }
}

TEST_F(LookupTest, AProductWithEveryConfigurationItFits) {
    // Picks the product with the most rows in prod_conf_group, so its applicability list is as
    // long as the demo data allows.
    const int id = scalar(QStringLiteral("select product_id from prod_conf_group group by "
                                         "product_id order by count(*) desc limit 1"))
                       .toInt();
    const int rows = int(catalogue->applicability(id).size());
    // Encrypted with the distribution's password, as the program opens it.
    const Outcome json = lookup(
        {encrypted(), QStringLiteral("--product"), QString::number(id), QStringLiteral("--json")});
    EXPECT_EQ(json.rc, 0) << json.err.toStdString();
    const QJsonObject p = json.json()[QStringLiteral("product")].toObject();
    EXPECT_EQ(p[QStringLiteral("id")].toInt(), id);
    EXPECT_EQ(p[QStringLiteral("code")].toString(), catalogue->product(id)->code);
    EXPECT_EQ(p[QStringLiteral("applicability")].toArray().size(), rows);
    // The text run uses the plain copy. It prints three fixed lines before one line per
    // applicability row.
    const Outcome text = lookup({plain(), QStringLiteral("--product"), QString::number(id)});
    EXPECT_EQ(text.rc, 0);
    EXPECT_EQ(text.out.count(QLatin1Char('\n')), 3 + rows);  // product, size, contents, rows
}

TEST_F(LookupTest, ExitCodesSayFoundNothingOrError) {
    struct Case {
        const char* name;
        QStringList args;
        int rc;
    };
    // A distribution file whose DatabasePassword differs from the one used to encrypt. Passed with
    // --distribution, it must make opening the encrypted copy fail with exit code 2.
    test::TempDir wrongKey;
    test::writeFile(wrongKey.file(QStringLiteral("distribution.ini")),
                    QByteArrayLiteral("DatabasePassword=not-the-key\n"));
    // Exit 1 means a valid question that found nothing. Exit 2 covers questions that cannot be
    // asked, such as an all-blank code, two questions at once, none at all or a product id that is
    // not a number, and files that cannot be opened.
    const Case cases[] = {
        {"no such code", {plain(), QStringLiteral("--code"), QStringLiteral("ZZZZZZZZ")}, 1},
        {"no such make", {plain(), QStringLiteral("--vehicle"), QStringLiteral("Nowhere")}, 1},
        {"no such product", {plain(), QStringLiteral("--product"), QStringLiteral("999999999")}, 1},
        {"empty code", {plain(), QStringLiteral("--code"), QStringLiteral("   ")}, 2},
        {"two questions",
         {plain(), QStringLiteral("--code"), QStringLiteral("VX"), QStringLiteral("--cross"),
          QStringLiteral("VX")},
         2},
        {"no question", {plain()}, 2},
        {"product not a number", {plain(), QStringLiteral("--product"), QStringLiteral("x")}, 2},
        {"missing file",
         {dir->file(QStringLiteral("none.db")), QStringLiteral("--code"), QStringLiteral("VX")},
         2},
        {"wrong database password",
         {encrypted(), QStringLiteral("--code"), QStringLiteral("VX"),
          QStringLiteral("--distribution"), wrongKey.path()},
         2},
    };
    for (const Case& c : cases) {
        const Outcome r = lookup(c.args);
        EXPECT_EQ(r.rc, c.rc) << c.name << ": " << r.err.toStdString();
        // Only an error has to explain itself on standard error; a search that found nothing may
        // leave it empty.
        if (c.rc == 2) {
            EXPECT_FALSE(r.err.isEmpty()) << c.name;
        }
    }
}

// Tabs and line breaks, and every character that would split or reorder a record on a terminal
// or in a reader: C0 and C1 controls, DEL, the Unicode line and paragraph separators and the
// bidirectional controls.
TEST(LookupText, FieldsWithTabsAndLineBreaksStayInTheirRecord) {
    // Uses its own small fixture catalogue rather than the shared demo file, because it rewrites
    // rows.
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("vexo.db"));
    test::makeFixtureCatalogue(path);
    {
        db::Conn conn;
        conn.setDatabase(path);
        conn.connect();
        // Plants tabs, CR and LF, an escape sequence, the right-to-left override, the line
        // separator, NEL, DEL, an isolate, the Arabic letter mark, vertical tab, form feed and
        // trailing backslashes in each kind of record some question prints.
        conn.execute(QStringLiteral(
            R"(update products set name = 'VX-100' || char(9) || 'A' || char(10) || 'B' ||
                 char(27) || '[2J' || char(8238) || 'evil' || char(8232) || char(133) || char(127)
                 || char(0x2066) || char(0x061C) || char(11) || char(12),
                 description = 'Колодки' || char(9) || 'передние' || char(13) || char(10)
                               || 'C:\temp\new\\',
                 size = '250' || char(9) || 'x' || char(13) || '60',
                 contents = 'Комплект\' || char(10) || char(10) || '4 шт.' where id = 501;
               update cross_brands set name = 'BO' || char(9) || 'SCH' || char(10) where id = 1;
               update confs set name = 'Gran' || char(9) || 'ta' || char(10) || 'FL' where id = 11;
               update conf_details set engine_modif = char(13) || '1.6 8V\n' where id = 1001;
               update prod_conf_group set description = 'перед' || char(10) || char(9) || 'ние'
                 where id = 1;)"));
        // Committed before the lookups so that the separate admin runs see the rewritten rows.
        conn.commit();
    }
    // The JSON keys of a configuration, in the order the text output prints its fields.
    const QStringList configuration = {
        QStringLiteral("id"),      QStringLiteral("make"),         QStringLiteral("model"),
        QStringLiteral("volume"),  QStringLiteral("modification"), QStringLiteral("engine"),
        QStringLiteral("powerHp"), QStringLiteral("powerKw"),      QStringLiteral("years")};
    // The JSON keys of an applicability row, in text field order; these end with the note instead
    // of starting with an id.
    const QStringList applicability = {
        QStringLiteral("make"),         QStringLiteral("model"),  QStringLiteral("volume"),
        QStringLiteral("modification"), QStringLiteral("engine"), QStringLiteral("powerHp"),
        QStringLiteral("powerKw"),      QStringLiteral("years"),  QStringLiteral("note")};
    // Each question, and the records its JSON answer says the text must hold.
    const struct {
        // Each case pairs a question with a function that turns its JSON answer into the records
        // the text output must hold, field for field.
        QString option, text;
        std::function<QList<QStringList>(const QJsonObject&)> records;
    } cases[] = {
        {QStringLiteral("--code"), QStringLiteral("VX-1"),
         [](const QJsonObject& o) {
             // Product search gives one record per hit: id, then code.
             QList<QStringList> r;
             for (const QJsonValue& v : o[QStringLiteral("products")].toArray())
                 r << shown(v.toObject(), {QStringLiteral("id"), QStringLiteral("code")});
             return r;
         }},
        {QStringLiteral("--cross"), QStringLiteral("0986494195"),
         [](const QJsonObject& o) {
             QList<QStringList> r;
             for (const QJsonValue& v : o[QStringLiteral("hits")].toArray())
                 r << shown(v.toObject(), {QStringLiteral("crossCode"), QStringLiteral("brand"),
                                           QStringLiteral("code"), QStringLiteral("productId")});
             return r;
         }},
        {QStringLiteral("--vehicle"), QStringLiteral("Lada"),
         [&configuration](const QJsonObject& o) {
             QList<QStringList> r;
             for (const QJsonValue& v : o[QStringLiteral("configurations")].toArray())
                 r << shown(v.toObject(), configuration);
             return r;
         }},
        {QStringLiteral("--product"), QStringLiteral("501"),
         [&applicability](const QJsonObject& o) {
             // The product answer gives a record of id, code and description, then records
             // labelled size and contents, then one record per applicability row.
             const QJsonObject p = o[QStringLiteral("product")].toObject();
             QList<QStringList> r = {
                 shown(p, {QStringLiteral("id"), QStringLiteral("code"),
                           QStringLiteral("description")}),
                 {QStringLiteral("size"), shown(p[QStringLiteral("size")])},
                 {QStringLiteral("contents"), shown(p[QStringLiteral("contents")])}};
             for (const QJsonValue& v : p[QStringLiteral("applicability")].toArray())
                 r << shown(v.toObject(), applicability);
             return r;
         }},
    };
    QString everything;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option.toStdString());
        // Each run must exit 0 and leave standard error empty; it returns standard output.
        const auto run = [&](const QStringList& more) {
            QString out, err;
            QTextStream o(&out), e(&err);
            EXPECT_EQ(
                admin::runAdmin(
                    QStringList{QStringLiteral("lookup"), path, c.option, c.text} + more, o, e),
                0);
            o.flush();
            e.flush();
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
            return out;
        };
        // The JSON answer is the reference. An empty set of records would make the comparison
        // prove nothing, so it stops the case.
        const QList<QStringList> records =
            c.records(QJsonDocument::fromJson(run({QStringLiteral("--json")}).toUtf8()).object());
        ASSERT_FALSE(records.isEmpty());
        const QString text = run({});
        // Nothing but the tab between fields and the line feed after a record is left as it is.
        for (const QChar ch : text) {
            // Every remaining character is checked: C0 controls, DEL and C1, U+2028 and U+2029,
            // the Arabic letter mark, LRM and RLM, embeddings and overrides U+202A to U+202E, and
            // isolates U+2066 to U+2069 must all come out escaped.
            const char16_t u = ch.unicode();
            if (u == u'\t' || u == u'\n')
                continue;
            EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 ||
                         u == 0x061C || u == 0x200E || u == 0x200F ||
                         (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
                << "U+" << std::hex << int(u);
        }
        // Splitting at raw line feeds and tabs and undoing the escapes must give back exactly the
        // JSON values, so the escaping loses nothing.
        QList<QStringList> read;
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            read << fieldsOf(line);
        EXPECT_EQ(read, records) << text.toStdString();
        // Gathers every field value from all cases for the final check.
        for (const QStringList& r : records)
            everything += r.join(QString());
    }
    // Shows that each planted character really reached some output, so the checks above did not
    // pass merely because the text lacked it.
    for (const QChar ch :
         {QChar(u'\t'), QChar(u'\r'), QChar(u'\n'), QChar(u'\\'), QChar(u'\x1b'), QChar(u'\x7f'),
          QChar(u'\x85'), QChar(u'\u2028'), QChar(u'\u202e'), QChar(u'\u2066'), QChar(u'\u061c')})
        EXPECT_TRUE(everything.contains(ch)) << "the catalogue holds no U+" << int(ch.unicode());
}

}  // namespace

namespace {

// The words of a product's description, in another order and case, find it in both outputs;
// words that name nothing exit as a search that found nothing; no word at all is no question.
TEST_F(LookupTest, WordsFindProductsAsTheCodeSearchOffersThem) {
    // Takes the first description holding a blank, so it has at least two words.
    const QString description =
        scalar(QStringLiteral("select description from products where description like '% %' "
                              "order by id limit 1"))
            .toString();
    // The lowest id with exactly that description is a product the word search must return.
    const int id = scalar(QStringLiteral("select id from products where description = '%1' "
                                         "order by id limit 1")
                              .arg(description))
                       .toInt();
    const QStringList words = description.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_GE(words.size(), 2) << description.toStdString();
    // Puts the second word's first four letters in upper case before the first word's four in
    // lower case, so the search must ignore word order, case and word endings.
    const QString typed =
        words[1].left(4).toUpper() + QLatin1Char(' ') + words[0].left(4).toLower();
    // Both copies must give the same answer, so the encrypted file is opened with the default
    // password.
    for (const QString& file : {plain(), encrypted()}) {
        const Outcome json =
            lookup({file, QStringLiteral("--words"), typed, QStringLiteral("--json")});
        EXPECT_EQ(json.rc, 0) << json.err.toStdString();
        const QJsonObject o = json.json();
        EXPECT_EQ(o[QStringLiteral("query")][QStringLiteral("kind")].toString(),
                  QStringLiteral("words"));
        const QJsonArray products = o[QStringLiteral("products")].toArray();
        EXPECT_EQ(o[QStringLiteral("found")].toInt(), products.size());
        bool seen = false;
        for (const QJsonValue& v : products)
            seen |= v[QStringLiteral("id")].toInt() == id;
        EXPECT_TRUE(seen) << typed.toStdString();

        const Outcome text = lookup({file, QStringLiteral("--words"), typed});
        EXPECT_EQ(text.rc, 0);
        const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), products.size());
        // Each text line is id, code and description, in the same order as the JSON products.
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_EQ(fieldsOf(lines[i]),
                      shown(products[i].toObject(), {QStringLiteral("id"), QStringLiteral("code"),
                                                     QStringLiteral("description")}));
    }
    // Words that match nothing exit 1 and print nothing.
    const Outcome none = lookup({plain(), QStringLiteral("--words"), QStringLiteral("жжжщщщ")});
    EXPECT_EQ(none.rc, 1);
    EXPECT_TRUE(none.out.isEmpty());
    // Punctuation alone leaves no word, so it counts as no question and exits 2.
    const Outcome nothingAsked =
        lookup({plain(), QStringLiteral("--words"), QStringLiteral("* \"-")});
    EXPECT_EQ(nothingAsked.rc, 2);
}

// The customer's list the program keeps, read by a shop's software: each line with the product as
// the catalogue has it now, found by its code when its id no longer names it; a line whose product
// the catalogue no longer has keeps the list's own words; an empty list found nothing; a file that
// is no list is an error.
TEST_F(LookupTest, TheCustomersListWithItsProductsAsTheCatalogueHasThem) {
    // The lowest product id with applicability rows. Its card gives the code, description and
    // group as the catalogue has them now.
    const int id = scalar(QStringLiteral("select min(product_id) from prod_conf_group")).toInt();
    const std::optional<catalogue::Card> card = catalogue->card(id);
    ASSERT_TRUE(card.has_value());
    const QString code = card->code;
    const QString file = dir->file(QStringLiteral("list/customer-list.json"));
    {
        // The list is built in its own scope, which ends before the command reads the file.
        CustomerList list(file);
        // A stale id, and a product this catalogue does not have.
        list.add({999999, code, QStringLiteral("старое"), QStringLiteral("старая"), 1, {}});
        list.setQuantity(0, 3);
        list.setNote(0, QStringLiteral("на завтра"));
        list.add(
            {5, QStringLiteral("NO-SUCH-1"), QStringLiteral("Снятая"), QStringLiteral("Г"), 1, {}});
    }
    const Outcome json =
        lookup({plain(), QStringLiteral("--list"), file, QStringLiteral("--json")});
    EXPECT_EQ(json.rc, 0) << json.err.toStdString();
    const QJsonObject o = json.json();
    EXPECT_EQ(o[QStringLiteral("query")][QStringLiteral("kind")].toString(),
              QStringLiteral("list"));
    // Both lines count as found, including the one whose product the catalogue lacks.
    EXPECT_EQ(o[QStringLiteral("found")].toInt(), 2);
    const QJsonArray lines = o[QStringLiteral("lines")].toArray();
    ASSERT_EQ(lines.size(), 2);
    // The first line takes its id, code, description and group from the card but keeps the list's
    // quantity and note.
    EXPECT_EQ(lines[0][QStringLiteral("productId")].toInt(), card->productId);
    EXPECT_EQ(lines[0][QStringLiteral("code")].toString(), code);
    EXPECT_EQ(lines[0][QStringLiteral("description")].toString(), card->description);
    EXPECT_EQ(lines[0][QStringLiteral("group")].toString(), card->group);
    EXPECT_EQ(lines[0][QStringLiteral("quantity")].toInt(), 3);
    EXPECT_EQ(lines[0][QStringLiteral("note")].toString(), QStringLiteral("на завтра"));
    EXPECT_TRUE(lines[0][QStringLiteral("inCatalogue")].toBool());
    // The missing product gets a null id and keeps the list's own description.
    EXPECT_TRUE(lines[1][QStringLiteral("productId")].isNull());
    EXPECT_EQ(lines[1][QStringLiteral("description")].toString(), QStringLiteral("Снятая"));
    EXPECT_FALSE(lines[1][QStringLiteral("inCatalogue")].toBool());

    const Outcome text = lookup({plain(), QStringLiteral("--list"), file});
    EXPECT_EQ(text.rc, 0);
    EXPECT_EQ(text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2);

    {
        // An emptied list is valid but has nothing to show, so the command exits 1.
        CustomerList list(file);
        list.clear();
    }
    EXPECT_EQ(lookup({plain(), QStringLiteral("--list"), file}).rc, 1);
    // Overwrites the file with JSON of another format. The command must reject it with exit 2 and
    // say so on standard error.
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{\"format\": \"something else\"}");
    broken.close();
    const Outcome bad = lookup({plain(), QStringLiteral("--list"), file});
    EXPECT_EQ(bad.rc, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("not a customer's list"))) << bad.err.toStdString();
}

}  // namespace
