// Each browsing step's query through the catalogue layer, on the full-size demo catalogue (plain
// and encrypted), next to the bare SQL of the same statement (sqlite3 prepare, bind, step through
// every row, read every column), so that the cost of our own layer shows. What the user feels,
// input to painted frame, is bench_ui's.
//
//   bench_browse [--benchmark_...]        generates the catalogues into a temporary folder
//   VEXO_BENCH_DIR=DIR bench_browse       reuses DIR/plain/vexo.db and DIR/encrypted/vexo.db
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "BenchSupport.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Codes.h"
#include "catalogue/SimilarCodes.h"
#include "catalogue/Sql.h"
#include "catalogue/WordIndex.h"
#include "catalogue/Words.h"
#include "db/CatalogueDatabase.h"
#include "db/Query.h"
#include "settings/Distribution.h"

namespace {

using vexo::bench::bareSql;

struct Fixture {
    std::unique_ptr<vexo::db::CatalogueDatabase> database;
    std::unique_ptr<vexo::catalogue::Catalogue> catalogue;
    int makeId = 0;        // the make with the most configurations
    int confDetailId = 0;  // the configuration with the most products
    int productId = 0;     // the product with the most applicability rows
    QString crossCode;     // a competitor code as a customer types it
    // Codes that find nothing as typed, only similar codes: the brand's code without its blank
    // and dash, in lower case with a Cyrillic look-alike; a competitor code with one.
    QString looseOwnCode;
    QString looseCrossCode;
    // Two words as a customer names a part: the prefixes of a common description's two words,
    // in the other order.
    QString words;
    // A word of the most common group name among the configuration's products, cut short.
    QString filterWord;
};

Fixture g_fx[2];

int scalar(vexo::db::Conn& conn, const char* sql) {
    vexo::db::Query q(conn, QString::fromUtf8(sql));
    return q.next() ? q.integer(0) : 0;
}

void prepare(bool encrypted) {
    const QString file = vexo::bench::benchCatalogue(encrypted);
    Fixture& fx = g_fx[encrypted ? 1 : 0];
    fx.database = std::make_unique<vexo::db::CatalogueDatabase>(
        file, false, vexo::settings::Distribution::defaults().databasePassword);
    fx.database->open();
    fx.catalogue = std::make_unique<vexo::catalogue::Catalogue>(fx.database->connection());
    auto& conn = fx.database->connection();
    fx.makeId = scalar(
        conn,
        "select c1.id from confs c1 join confs c2 on c2.parent_id = c1.id join confs c3 on "
        "c3.parent_id = c2.id join conf_details cd on cd.conf_id = c3.id where c1.parent_id = 0 "
        "group by c1.id order by count(*) desc limit 1");
    fx.confDetailId = scalar(conn,
                             "select conf_detail_id from prod_conf_group group by conf_detail_id "
                             "order by count(*) desc limit 1");
    fx.productId = scalar(conn,
                          "select product_id from prod_conf_group group by product_id order by "
                          "count(*) desc limit 1");
    vexo::db::Query q(conn, QStringLiteral("select code from cross_codes where id = (select "
                                           "max(id) / 2 from cross_codes)"));
    fx.crossCode = q.next() ? q.text(0).toLower() : QStringLiteral("0986494195");
    q.reset();
    // As the program makes them at the first open (a catalogue generated earlier may lack them).
    vexo::catalogue::refreshSimilarCodes(conn);
    vexo::catalogue::refreshWordIndex(conn);
    vexo::db::Query common(conn, QStringLiteral("select description from products where "
                                                "description like '% %' group by description "
                                                "order by count(*) desc limit 1"));
    if (common.next()) {
        const QStringList w = common.text(0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        fx.words = w.value(1).left(4) + QLatin1Char(' ') + w.value(0).left(5);
    }
    common.reset();
    vexo::db::Query group(conn, QStringLiteral("select pg.name from prod_conf_group pcg join "
                                               "prod_groups pg on pg.id = pcg.prod_group_id "
                                               "where pcg.conf_detail_id = :id group by pg.name "
                                               "order by count(*) desc limit 1"));
    group.bindInt(0, fx.confDetailId);
    if (group.next())
        fx.filterWord = group.text(0).left(4);
    group.reset();
    vexo::db::Query own(conn, QStringLiteral("select name from products where name like 'VX %-%' "
                                             "order by id limit 1 offset 100"));
    fx.looseOwnCode = own.next() ? own.text(0)
                                       .toLower()
                                       .remove(QLatin1Char(' '))
                                       .remove(QLatin1Char('-'))
                                       .replace(QLatin1Char('x'), QChar(0x0445))
                                 : QString();
    own.reset();
    vexo::db::Query cross(conn, QStringLiteral("select code from cross_codes where code glob "
                                               "'*[ABCEHKMOPTXY]*' order by id limit 1 offset "
                                               "100"));
    if (cross.next()) {
        // The first of its look-alike letters typed on a Russian layout.
        static const QString latin = QStringLiteral("ABCEHKMOPTXY");
        static const QString cyrillic = QStringLiteral("АВСЕНКМОРТХУ");
        fx.looseCrossCode = cross.text(0);
        for (QChar& c : fx.looseCrossCode) {
            const qsizetype i = latin.indexOf(c);
            if (i >= 0) {
                c = cyrillic[i];
                break;
            }
        }
    }
    cross.reset();
}

Fixture& fx(const benchmark::State& s) {
    return g_fx[s.range(0)];
}

// ---- each step's queries through the catalogue layer ------------------------------------------

vexo::catalogue::Catalogue& catalogue(const benchmark::State& s) {
    return *fx(s).catalogue;
}

void MakeList(benchmark::State& s) {
    for (auto _ : s)
        benchmark::DoNotOptimize(catalogue(s).children(0));
}

void ConfigurationsOfAMake(benchmark::State& s) {
    int rows = 0;
    for (auto _ : s)
        rows = int(catalogue(s).configurations(vexo::catalogue::Scope::Make, fx(s).makeId).size());
    s.counters["rows"] = rows;
}

void ProductsOfAConfiguration(benchmark::State& s) {
    for (auto _ : s)
        benchmark::DoNotOptimize(catalogue(s).configurationProducts(fx(s).confDetailId));
}

void CodeSearchOneCharacter(benchmark::State& s) {
    qsizetype rows = 0;
    for (auto _ : s)
        rows = catalogue(s)
                   .searchCodes(vexo::catalogue::SearchKind::OwnCode, QStringLiteral("1"))
                   .hits.size();
    s.counters["rows"] = static_cast<double>(rows);
}

void CrossSearch(benchmark::State& s) {
    const QString code = fx(s).crossCode;
    for (auto _ : s)
        benchmark::DoNotOptimize(
            catalogue(s).searchCodes(vexo::catalogue::SearchKind::CrossCode, code));
}

// A code typed loosely: the search finds nothing and looks again for similar codes.
void SimilarOwnCodes(benchmark::State& s) {
    qsizetype rows = 0;
    for (auto _ : s)
        rows = catalogue(s)
                   .searchCodes(vexo::catalogue::SearchKind::OwnCode, fx(s).looseOwnCode)
                   .similar.size();
    s.counters["similar"] = static_cast<double>(rows);
}

void SimilarCrossCodes(benchmark::State& s) {
    qsizetype rows = 0;
    for (auto _ : s)
        rows = catalogue(s)
                   .searchCodes(vexo::catalogue::SearchKind::CrossCode, fx(s).looseCrossCode)
                   .similar.size();
    s.counters["similar"] = static_cast<double>(rows);
}

void ShowProduct(benchmark::State& s) {
    int rows = 0;
    for (auto _ : s) {
        benchmark::DoNotOptimize(catalogue(s).product(fx(s).productId));
        rows = int(catalogue(s).applicability(fx(s).productId).size());
    }
    s.counters["rows"] = rows;
}

// ---- the bare SQL of the same steps -----------------------------------------------------------

sqlite3* handle(const benchmark::State& s) {
    return fx(s).database->connection().handle();
}

void MakeListSql(benchmark::State& s) {
    for (auto _ : s)
        bareSql(handle(s), vexo::catalogue::sql::kConfsByParent,
                [](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, 0); });
}

void ConfigurationsOfAMakeSql(benchmark::State& s) {
    const QByteArray sql = QByteArray(vexo::catalogue::sql::kConfigurationsBase) +
                           "c.parent_id in (select id from confs where parent_id = :parent_id)";
    const int id = fx(s).makeId;
    for (auto _ : s)
        bareSql(handle(s), sql.constData(),
                [id](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); });
}

void ProductsOfAConfigurationSql(benchmark::State& s) {
    const int id = fx(s).confDetailId;
    for (auto _ : s)
        bareSql(handle(s), vexo::catalogue::sql::kConfigurationProducts,
                [id](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); });
}

void CodeSearchOneCharacterSql(benchmark::State& s) {
    for (auto _ : s)
        bareSql(handle(s), vexo::catalogue::sql::kCodeSearch,
                [](sqlite3_stmt* st) { sqlite3_bind_text(st, 1, "%1%", -1, SQLITE_STATIC); });
}

void CrossSearchSql(benchmark::State& s) {
    const QByteArray code = vexo::catalogue::normaliseCrossInput(fx(s).crossCode).toUtf8();
    for (auto _ : s)
        bareSql(handle(s), vexo::catalogue::sql::kCrossSearch, [&](sqlite3_stmt* st) {
            sqlite3_bind_text(st, 1, code.constData(), -1, SQLITE_STATIC);
        });
}

void bindText(sqlite3_stmt* st, const QByteArray& text) {
    sqlite3_bind_text(st, 1, text.constData(), -1, SQLITE_STATIC);
}

void SimilarOwnCodesSql(benchmark::State& s) {
    const QByteArray typed = '%' + fx(s).looseOwnCode.toUtf8() + '%';
    const QByteArray loose = '%' + vexo::catalogue::looseCode(fx(s).looseOwnCode).toUtf8() + '%';
    for (auto _ : s) {
        bareSql(handle(s), vexo::catalogue::sql::kCodeSearch,
                [&](sqlite3_stmt* st) { bindText(st, typed); });
        bareSql(handle(s), vexo::catalogue::sql::kSimilarOwnCodes,
                [&](sqlite3_stmt* st) { bindText(st, loose); });
    }
}

void SimilarCrossCodesSql(benchmark::State& s) {
    const QByteArray typed = vexo::catalogue::normaliseCrossInput(fx(s).looseCrossCode).toUtf8();
    const QByteArray contains = '%' + typed + '%';
    const QByteArray inOrder =
        vexo::catalogue::ownCodeInOrder(vexo::catalogue::normaliseCrossInput(fx(s).looseCrossCode))
            .toUtf8();
    const QByteArray loose = vexo::catalogue::looseCode(fx(s).looseCrossCode).toUtf8();
    for (auto _ : s) {
        bareSql(handle(s), vexo::catalogue::sql::kCrossSearch,
                [&](sqlite3_stmt* st) { bindText(st, typed); });
        bareSql(handle(s), vexo::catalogue::sql::kOwnCodeFallback, [&](sqlite3_stmt* st) {
            bindText(st, inOrder);
            sqlite3_bind_text(st, 2, contains.constData(), -1, SQLITE_STATIC);
        });
        bareSql(handle(s), vexo::catalogue::sql::kSimilarCrossCodes,
                [&](sqlite3_stmt* st) { bindText(st, loose); });
    }
}

void ShowProductSql(benchmark::State& s) {
    const int id = fx(s).productId;
    for (auto _ : s) {
        bareSql(handle(s), vexo::catalogue::sql::kProduct,
                [id](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); });
        bareSql(handle(s), vexo::catalogue::sql::kApplicability,
                [id](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); });
    }
}

// The own-code search of words that name no code: the code query, the similar codes and the
// word index, as the reader runs it for each pause in the typing.
void WordSearch(benchmark::State& s) {
    int rows = 0;
    for (auto _ : s) {
        const vexo::catalogue::CodeSearchResult r =
            catalogue(s).searchCodes(vexo::catalogue::SearchKind::OwnCode, fx(s).words);
        rows = int(r.byWords.size());
    }
    s.counters["rows"] = rows;
}

void WordSearchSql(benchmark::State& s) {
    const QByteArray match =
        vexo::catalogue::wordMatchExpression(vexo::catalogue::typedWords(fx(s).words)).toUtf8();
    for (auto _ : s)
        bareSql(handle(s), vexo::catalogue::sql::kWordSearch,
                [&](sqlite3_stmt* st) { bindText(st, match); });
}

// The vehicle filter: the configuration's words read at its first key, then every product
// matched against the typed word.
void ConfigurationFilter(benchmark::State& s) {
    const QStringList words = vexo::catalogue::typedWords(fx(s).filterWord);
    int shown = 0;
    for (auto _ : s) {
        const QHash<int, QString> texts = catalogue(s).configurationWords(fx(s).confDetailId);
        shown = 0;
        for (const QString& t : texts)
            shown += vexo::catalogue::matchesWords(words, t) ? 1 : 0;
    }
    s.counters["products"] = shown;
}

void steps(benchmark::internal::Benchmark* b) {
    b->ArgNames({"encrypted"})
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->MinTime(0.2);
}

BENCHMARK(MakeList)->Apply(steps);
BENCHMARK(MakeListSql)->Apply(steps);
BENCHMARK(ConfigurationsOfAMake)->Apply(steps);
BENCHMARK(ConfigurationsOfAMakeSql)->Apply(steps);
BENCHMARK(ProductsOfAConfiguration)->Apply(steps);
BENCHMARK(ProductsOfAConfigurationSql)->Apply(steps);
BENCHMARK(CodeSearchOneCharacter)->Apply(steps);
BENCHMARK(CodeSearchOneCharacterSql)->Apply(steps);
BENCHMARK(CrossSearch)->Apply(steps);
BENCHMARK(CrossSearchSql)->Apply(steps);
BENCHMARK(SimilarOwnCodes)->Apply(steps);
BENCHMARK(SimilarOwnCodesSql)->Apply(steps);
BENCHMARK(SimilarCrossCodes)->Apply(steps);
BENCHMARK(SimilarCrossCodesSql)->Apply(steps);
BENCHMARK(ShowProduct)->Apply(steps);
BENCHMARK(ShowProductSql)->Apply(steps);
BENCHMARK(WordSearch)->Apply(steps);
BENCHMARK(WordSearchSql)->Apply(steps);
BENCHMARK(ConfigurationFilter)->Apply(steps);

}  // namespace

int main(int argc, char** argv) {
    // The demo generator draws its pictures with QPainter.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    prepare(false);
    prepare(true);
    benchmark::RunSpecifiedBenchmarks();
    for (Fixture& f : g_fx) {
        f.catalogue.reset();
        f.database.reset();
    }
    benchmark::Shutdown();
    return 0;
}
