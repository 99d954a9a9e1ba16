// Each browsing step a user takes, timed from the query to the filled view on the full-size demo
// catalogue (plain and encrypted), next to the bare SQL of the same step (sqlite3 prepare, bind,
// step through every row, read every column), so that the cost of our own layer shows.
//
//   bench_browse [--benchmark_...]        generates the catalogues into a temporary folder
//   VEXO_BENCH_DIR=DIR bench_browse       reuses DIR/plain/vexo.db and DIR/encrypted/vexo.db
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "DemoGen.h"
#include "app/MainForm.h"
#include "catalogue/Sql.h"
#include "pages/CodeSearchPages.h"
#include "pages/ProductPage.h"
#include "pages/VehicleSearchPage.h"
#include "settings/Distribution.h"
#include "ui/MessageBox.h"

using vexo::app::TMainForm;

namespace {

struct Fixture {
    std::unique_ptr<TMainForm> form;
    int makeIndex = 1;  // the make with the most configurations
    int makeId = 0;
    int confDetailId = 0;  // the configuration with the most products
    int productId = 0;     // the product with the most applicability rows
    QString crossCode;     // a competitor code as a customer types it
};

std::unique_ptr<QTemporaryDir> g_tmp;
Fixture g_fx[2];

int scalar(vexo::db::Conn& conn, const char* sql) {
    vexo::db::Query q(conn);
    q.setSql(QString::fromUtf8(sql));
    q.open();
    return q.eof() ? 0 : static_cast<int>(q.valueAt(0, 0).toLongLong());
}

QString folderFor(bool encrypted) {
    const QByteArray env = qgetenv("VEXO_BENCH_DIR");
    const QString base = env.isEmpty() ? g_tmp->path() : QString::fromLocal8Bit(env);
    return QDir(base).filePath(encrypted ? QStringLiteral("encrypted") : QStringLiteral("plain"));
}

void prepare(bool encrypted) {
    const QString dir = folderFor(encrypted);
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath(QStringLiteral("vexo.db"));
    if (!QFile::exists(file)) {
        vexo::demogen::Options o;
        o.output = file;
        o.size = vexo::demogen::Size::Full;
        o.latestChecked = true;
        if (encrypted)
            o.password = vexo::settings::Distribution::defaults().databasePassword;
        std::fprintf(stderr, "generating %s ...\n", qPrintable(file));
        vexo::demogen::generate(o);
    }
    Fixture& fx = g_fx[encrypted ? 1 : 0];
    TMainForm::Options options;
    options.programDir = dir;
    options.programDirWritable = true;
    fx.form = std::make_unique<TMainForm>(options);
    fx.form->show();
    QCoreApplication::processEvents();
    auto& conn = fx.form->Conn;
    fx.makeId = scalar(
        conn,
        "select c1.id from confs c1 join confs c2 on c2.parent_id = c1.id join confs c3 on "
        "c3.parent_id = c2.id join conf_details cd on cd.conf_id = c3.id where c1.parent_id = 0 "
        "group by c1.id order by count(*) desc limit 1");
    auto* makes = fx.form->vehicleSearch->JvComboBox1;
    fx.makeIndex = qMax(1, makes->findData(fx.makeId));
    fx.confDetailId = scalar(conn,
                             "select conf_detail_id from prod_conf_group group by conf_detail_id "
                             "order by count(*) desc limit 1");
    fx.productId = scalar(conn,
                          "select product_id from prod_conf_group group by product_id order by "
                          "count(*) desc limit 1");
    vexo::db::Query q(conn);
    q.setSql(QStringLiteral(
        "select code from cross_codes where id = (select max(id) / 2 from cross_codes)"));
    q.open();
    fx.crossCode =
        q.eof() ? QStringLiteral("0986494195") : q.asString(QStringLiteral("code")).toLower();
}

// The bare SQL of a step: prepare, bind, step through all rows reading every column.
int bareSql(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& bind) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return -1;
    bind(st);
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_BLOB)
                benchmark::DoNotOptimize(sqlite3_column_blob(st, c));
            else
                benchmark::DoNotOptimize(sqlite3_column_text16(st, c));
        }
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

Fixture& fx(const benchmark::State& s) {
    return g_fx[s.range(0)];
}

// ---- the user's steps through the real pages --------------------------------------------------

void MakeList(benchmark::State& s) {
    for (auto _ : s)
        fx(s).form->vehicleSearch->fillMakes();
}

void ConfigurationsOfAMake(benchmark::State& s) {
    auto* v = fx(s).form->vehicleSearch;
    for (auto _ : s) {
        v->JvComboBox1->setCurrentIndex(fx(s).makeIndex);
        v->JvComboBox1Select();
    }
    s.counters["rows"] = v->ConfQuery.recordCount();
}

void ProductsOfAConfiguration(benchmark::State& s) {
    auto* v = fx(s).form->vehicleSearch;
    for (auto _ : s)
        v->ShowConfigurationProducts(fx(s).confDetailId);
}

void CodeSearchOneCharacter(benchmark::State& s) {
    auto* c = fx(s).form->codeSearch;
    for (auto _ : s) {
        c->Edit1->setText(QStringLiteral("1"));
        c->AdvGlassButton2Click();
    }
    s.counters["rows"] = c->codeList->rowCount();
}

void CrossSearch(benchmark::State& s) {
    auto* c = fx(s).form->crossSearch;
    for (auto _ : s) {
        c->Edit2->setText(fx(s).crossCode);
        c->LMDButton1Click();
    }
}

void ShowProduct(benchmark::State& s) {
    for (auto _ : s)
        fx(s).form->ShowProduct(fx(s).productId, false);
    s.counters["rows"] = fx(s).form->productPage->ApplicabilityQuery.recordCount();
}

// ---- the bare SQL of the same steps -----------------------------------------------------------

sqlite3* handle(const benchmark::State& s) {
    return fx(s).form->Conn.handle();
}

void MakeListSql(benchmark::State& s) {
    for (auto _ : s)
        bareSql(handle(s), vexo::pages::sql::kConfsByParent,
                [](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, 0); });
}

void ConfigurationsOfAMakeSql(benchmark::State& s) {
    const QByteArray sql = QByteArray(vexo::pages::sql::kConfigurationsBase) +
                           "c.parent_id in (select id from confs where parent_id = :parent_id)";
    const int id = fx(s).makeId;
    for (auto _ : s)
        bareSql(handle(s), sql.constData(),
                [id](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); });
}

void ProductsOfAConfigurationSql(benchmark::State& s) {
    const int id = fx(s).confDetailId;
    for (auto _ : s)
        bareSql(handle(s), vexo::pages::sql::kConfigurationProducts,
                [id](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); });
}

void CodeSearchOneCharacterSql(benchmark::State& s) {
    for (auto _ : s)
        bareSql(handle(s), vexo::pages::sql::kCodeSearch,
                [](sqlite3_stmt* st) { sqlite3_bind_text(st, 1, "%1%", -1, SQLITE_STATIC); });
}

void CrossSearchSql(benchmark::State& s) {
    const QByteArray code = vexo::pages::normaliseCrossInput(fx(s).crossCode).toUtf8();
    for (auto _ : s)
        bareSql(handle(s), vexo::pages::sql::kCrossSearch, [&](sqlite3_stmt* st) {
            sqlite3_bind_text(st, 1, code.constData(), -1, SQLITE_STATIC);
        });
}

void ShowProductSql(benchmark::State& s) {
    const int id = fx(s).productId;
    for (auto _ : s) {
        bareSql(handle(s), vexo::pages::sql::kProduct,
                [id](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); });
        bareSql(handle(s), vexo::pages::sql::kApplicability,
                [id](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); });
    }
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
BENCHMARK(ShowProduct)->Apply(steps);
BENCHMARK(ShowProductSql)->Apply(steps);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Каталог VEXO"));
    vexo::ui::MessageBox::setHook(
        [](const vexo::ui::MessageBox::Request&) { return QMessageBox::No; });
    benchmark::Initialize(&argc, argv);
    g_tmp = std::make_unique<QTemporaryDir>();
    prepare(false);
    prepare(true);
    benchmark::RunSpecifiedBenchmarks();
    g_fx[0].form.reset();
    g_fx[1].form.reset();
    benchmark::Shutdown();
    return 0;
}
