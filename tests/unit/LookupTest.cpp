// "vexo-admin lookup" against the demo catalogue: each kind of question, both outputs, each
// exit code, and the same answers as the catalogue layer the pages use.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Commands.h"
#include "DemoGen.h"
#include "TestSupport.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Codes.h"
#include "db/CatalogueDatabase.h"
#include "db/Query.h"
#include "settings/Distribution.h"

using namespace vexo;

namespace {

struct Outcome {
    int rc;
    QString out;
    QString err;
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

class LookupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir;
        demogen::Options o;
        o.output = dir->file(QStringLiteral("plain/vexo.db"));
        QDir().mkpath(dir->file(QStringLiteral("plain")));
        demogen::generate(o);
        o.output = dir->file(QStringLiteral("encrypted/vexo.db"));
        QDir().mkpath(dir->file(QStringLiteral("encrypted")));
        o.password = settings::Distribution::defaults().databasePassword;
        demogen::generate(o);
        database = new db::CatalogueDatabase(plain(), true, {});
        database->open();
        catalogue = new catalogue::Catalogue(database->connection());
    }
    static void TearDownTestSuite() {
        delete catalogue;
        delete database;
        delete dir;
    }
    static QString plain() { return dir->file(QStringLiteral("plain/vexo.db")); }
    static QString encrypted() { return dir->file(QStringLiteral("encrypted/vexo.db")); }
    static QVariant scalar(const QString& sql) {
        db::Query q(database->connection());
        q.setSql(sql);
        q.open();
        return q.valueAt(0, 0);
    }
    static Outcome lookup(QStringList args) {
        QString out, err;
        QTextStream o(&out), e(&err);
        const int rc = admin::runAdmin(QStringList{QStringLiteral("lookup")} + args, o, e);
        o.flush();
        e.flush();
        return {rc, out, err};
    }

    static test::TempDir* dir;
    static db::CatalogueDatabase* database;
    static catalogue::Catalogue* catalogue;
};

test::TempDir* LookupTest::dir = nullptr;
db::CatalogueDatabase* LookupTest::database = nullptr;
catalogue::Catalogue* LookupTest::catalogue = nullptr;

TEST_F(LookupTest, CodesAnswerAsThePageDoesInBothOutputs) {
    const QString code =
        scalar(QStringLiteral("select name from products order by id limit 1")).toString().left(6);
    const QList<catalogue::CodeHit> expected = catalogue->searchCodes(code);
    ASSERT_FALSE(expected.isEmpty());

    const Outcome text = lookup({plain(), QStringLiteral("--code"), QStringLiteral(" ") + code});
    EXPECT_EQ(text.rc, 0) << text.err.toStdString();
    const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_EQ(lines[0],
              QString::number(expected[0].productId) + QLatin1Char('\t') + expected[0].code);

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
    const QString code =
        scalar(QStringLiteral("select code from cross_codes order by id limit 1 offset 10"))
            .toString();
    const Outcome json =
        lookup({plain(), QStringLiteral("--cross"), code.toLower(), QStringLiteral("--json")});
    EXPECT_EQ(json.rc, 0) << json.err.toStdString();
    const QJsonObject o = json.json();
    EXPECT_FALSE(o[QStringLiteral("ownCodes")].toBool());
    const auto expected = catalogue->searchCrossCodes(catalogue::normaliseCrossInput(code));
    ASSERT_EQ(o[QStringLiteral("hits")].toArray().size(), expected.hits.size());
    EXPECT_EQ(o[QStringLiteral("hits")].toArray()[0][QStringLiteral("productId")].toInt(),
              expected.hits[0].productId);

    // The brand's own code: listed under "VEXO", in the text form too.
    const QString own =
        scalar(QStringLiteral("select name from products order by id limit 1")).toString();
    const Outcome fallBack = lookup({plain(), QStringLiteral("--cross"), own});
    EXPECT_EQ(fallBack.rc, 0);
    EXPECT_TRUE(fallBack.out.contains(QStringLiteral("\tVEXO\t") + own))
        << fallBack.out.toStdString();
}

TEST_F(LookupTest, VehiclesNarrowByMakeModelAndVolume) {
    const int make =
        scalar(QStringLiteral("select c1.id from confs c1 join confs c2 on c2.parent_id = c1.id "
                              "join confs c3 on c3.parent_id = c2.id join conf_details cd on "
                              "cd.conf_id = c3.id where c1.parent_id = 0 group by c1.id "
                              "order by count(*) desc limit 1"))
            .toInt();
    const QString makeName =
        scalar(QStringLiteral("select name from confs where id = %1").arg(make)).toString();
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
    for (const Case& c :
         {Case{makeName.toUpper(), catalogue::Scope::Make, make},
          Case{makeName + QLatin1Char('/') + modelName, catalogue::Scope::Model, model},
          Case{makeName + QLatin1Char('/') + modelName + QLatin1Char('/') + volumeName,
               catalogue::Scope::Volume, volume}}) {
        SCOPED_TRACE(c.path.toStdString());
        const int expected = catalogue->configurations(c.scope, c.id).rowCount();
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
        EXPECT_EQ(text.out.count(QLatin1Char('\n')), expected);
    }
}

TEST_F(LookupTest, AProductWithEveryConfigurationItFits) {
    const int id = scalar(QStringLiteral("select product_id from prod_conf_group group by "
                                         "product_id order by count(*) desc limit 1"))
                       .toInt();
    const int rows = catalogue->applicability(id).rowCount();
    // Encrypted with the distribution's password, as the program opens it.
    const Outcome json = lookup(
        {encrypted(), QStringLiteral("--product"), QString::number(id), QStringLiteral("--json")});
    EXPECT_EQ(json.rc, 0) << json.err.toStdString();
    const QJsonObject p = json.json()[QStringLiteral("product")].toObject();
    EXPECT_EQ(p[QStringLiteral("id")].toInt(), id);
    EXPECT_EQ(p[QStringLiteral("code")].toString(), catalogue->product(id)->code);
    EXPECT_EQ(p[QStringLiteral("applicability")].toArray().size(), rows);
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
    test::TempDir wrongKey;
    test::writeFile(wrongKey.file(QStringLiteral("distribution.ini")),
                    QByteArrayLiteral("DatabasePassword=not-the-key\n"));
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
        if (c.rc == 2) {
            EXPECT_FALSE(r.err.isEmpty()) << c.name;
        }
    }
}

}  // namespace
