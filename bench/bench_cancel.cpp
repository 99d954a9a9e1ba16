// Time from closing the update window (the worker's cancel) to the end of the update worker's
// thread, at random points of full update runs against a local nginx.
//
//   bench_cancel [benchmark flags]       VEXO_BENCH_CANCEL_RUNS=N (default 60) runs
//
// The server publishes the small demo catalogue (pictures included); the local catalogue is the
// same file without its update records, so every run checks, downloads both packages, imports
// them, compacts and records. A seeded generator picks each close time uniformly within the
// duration of an uncancelled run. Reported: median and 99th percentile in milliseconds.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "DemoGen.h"
#include "ServerFixture.h"
#include "UpdateSite.h"
#include "db/CatalogueDatabase.h"
#include "update/UpdateRules.h"
#include "update/UpdateWorker.h"

using namespace vexo;
using Clock = std::chrono::steady_clock;

namespace {

// Stands in for the update window: answers every question at once (the new-products question
// with No) and lets the page reset pass.
class Responder : public QObject {
public:
    explicit Responder(update::UpdateWorker* w) : worker(w) {
        using W = update::UpdateWorker;
        const auto q = Qt::QueuedConnection;
        auto seen = [this](const char* name) { lastMessage = QString::fromLatin1(name); };
        connect(
            w, &W::statusChanged, this,
            [this, seen](const QString& t) {
                status = t;
                seen("status");
            },
            q);
        connect(
            w, &W::progressRangeChanged, this, [seen] { seen("progress range"); }, q);
        connect(
            w, &W::waitingShown, this, [seen] { seen("waiting"); }, q);
        connect(
            w, &W::buttonCaptionChanged, this, [seen] { seen("button caption"); }, q);
        connect(
            w, &W::infoLineAppended, this, [seen] { seen("info line"); }, q);
        connect(
            w, &W::yesNoAsked, this,
            [this, seen](quint64 id, const QString&, const QString& t) {
                seen("yes/no");
                answer(id, t.startsWith(QStringLiteral("Показать")) ? update::idNo : update::idYes);
            },
            q);
        connect(
            w, &W::messageShown, this,
            [this, seen](quint64 id) {
                seen("message");
                answer(id, update::idOK);
            },
            q);
        connect(
            w, &W::pagesResetRequested, this,
            [this, seen](quint64 id) {
                seen("reset pages");
                answer(id, update::idOK);
            },
            q);
        connect(
            w, &W::networkErrorAsked, this,
            [this, seen](quint64 id) {
                seen("network question");
                answer(id, update::idCancel);
            },
            q);
        connect(
            w, &W::proxyCredentialsAsked, this,
            [this, seen](quint64 id) {
                seen("credentials");
                answer(id, update::idCancel);
            },
            q);
        connect(
            w, &W::proxySettingsAsked, this,
            [this, seen](quint64 id) {
                seen("settings");
                answer(id, update::idCancel);
            },
            q);
    }
    void answer(quint64 id, int result) {
        if (worker)
            worker->answer(id, result);
    }
    update::UpdateWorker* worker = nullptr;
    QString status;       // the last status text: the stage the run was in
    QString lastMessage;  // the last report other than a progress position
};

// Where the slowest closes happened, for the report.
struct Sample {
    double ms;
    QString status;
    QString lastMessage;
};
std::vector<Sample> gSamples;

struct Setup {
    QTemporaryDir dir;
    QString pristine;
    QString programDir;
    std::unique_ptr<itest::UpdateSite> site;
    std::unique_ptr<itest::Nginx> nginx;
    double fullRunMs = 0;
};
Setup* gSetup = nullptr;

// One run on a fresh copy of the local catalogue; cancelled after `cancelAfterMs` (negative:
// runs to its end). Returns the milliseconds Cancel took, or the run's duration.
double oneRun(double cancelAfterMs) {
    const QString path = gSetup->programDir + QStringLiteral("vexo.db");
    QFile::remove(path);
    QFile::copy(gSetup->pristine, path);
    db::CatalogueDatabase database(path, false, {});
    database.open();

    update::UpdateEnvironment env;
    env.database = &database;
    env.settingsDir = gSetup->programDir;
    env.downloadDir = gSetup->programDir;
    env.dist = settings::Distribution::defaults();
    env.dist.updateBaseUrl = gSetup->nginx->url(QStringLiteral("/ctlg/"));
    env.localVersion = [] { return QStringLiteral("1.0.0.44"); };
    env.systemProxy = [] { return QString(); };
    env.pauseMs = 10;
    auto worker = std::make_unique<update::UpdateWorker>(env);
    auto responder = std::make_unique<Responder>(worker.get());
    QThread thread;
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, worker.get(), &update::UpdateWorker::run);
    QObject::connect(worker.get(), &update::UpdateWorker::finished, &thread, &QThread::quit,
                     Qt::DirectConnection);
    QElapsedTimer clock;
    clock.start();
    thread.start();
    double result = 0;
    if (cancelAfterMs < 0) {
        while (!thread.isFinished()) {
            QCoreApplication::processEvents();
            QThread::usleep(200);
        }
        result = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    } else {
        while (static_cast<double>(clock.nsecsElapsed()) / 1e6 < cancelAfterMs) {
            QCoreApplication::processEvents();
            QThread::usleep(200);
        }
        const Sample before{0, responder->status, responder->lastMessage};
        const auto t0 = Clock::now();
        // What the update window's close does.
        worker->cancel();
        thread.quit();
        thread.wait();
        result = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        gSamples.push_back({result, before.status, before.lastMessage});
    }
    thread.wait();
    responder->worker = nullptr;
    worker.reset();
    responder.reset();  // drops the reports still queued for it
    database.connection().disconnect();
    return result;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[i];
}

void BM_CancelAtRandomPoint(benchmark::State& state) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> when(0, gSetup->fullRunMs);
    std::vector<double> ms;
    for (auto _ : state) {
        const double m = oneRun(when(rng));
        ms.push_back(m);
        state.SetIterationTime(m / 1000.0);
    }
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["max_ms"] = percentile(ms, 1.0);
    state.counters["full_run_ms"] = gSetup->fullRunMs;
    std::printf(
        "cancel -> thread end over %zu runs: median %.2f ms, p99 %.2f ms (target < 100), "
        "max %.2f ms; full run %.0f ms\n",
        ms.size(), percentile(ms, 0.5), percentile(ms, 0.99), percentile(ms, 1.0),
        gSetup->fullRunMs);
    std::vector<Sample> slow = gSamples;
    std::sort(slow.begin(), slow.end(),
              [](const Sample& a, const Sample& b) { return a.ms > b.ms; });
    for (size_t i = 0; i < std::min<size_t>(5, slow.size()); ++i)
        std::printf("  slow close %.2f ms after status \"%s\", last report: %s\n", slow[i].ms,
                    slow[i].status.toUtf8().constData(), slow[i].lastMessage.toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    Setup setup;
    gSetup = &setup;
    setup.programDir = setup.dir.filePath(QStringLiteral("program")) + QLatin1Char('/');
    QDir().mkpath(setup.programDir);
    const QString server = setup.dir.filePath(QStringLiteral("server.db"));
    demogen::Options o;
    o.output = server;
    o.size = demogen::Size::Small;
    o.threads = 1;
    demogen::generate(o);
    setup.site = std::make_unique<itest::UpdateSite>();
    setup.site->putApplicationCheck();
    setup.site->publish(server, 1718000000);
    setup.pristine = setup.dir.filePath(QStringLiteral("local.db"));
    QFile::copy(server, setup.pristine);
    {
        db::Conn c;
        c.setDatabase(setup.pristine);
        c.connect();
        c.execute(QStringLiteral("delete from updates"));
        c.commit();
        c.disconnect();
    }
    setup.nginx = std::make_unique<itest::Nginx>(setup.site->nginxServerBody());
    if (!setup.nginx->ok()) {
        std::fprintf(stderr, "nginx did not start:\n%s\n", setup.nginx->errorLog().constData());
        return 1;
    }
    // The duration of a whole run bounds the random close times.
    oneRun(-1);
    setup.fullRunMs = oneRun(-1);

    const int runs = qEnvironmentVariableIntValue("VEXO_BENCH_CANCEL_RUNS") > 0
                         ? qEnvironmentVariableIntValue("VEXO_BENCH_CANCEL_RUNS")
                         : 60;
    benchmark::RegisterBenchmark("BM_CancelAtRandomPoint", BM_CancelAtRandomPoint)
        ->UseManualTime()
        ->Iterations(runs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    setup.nginx.reset();
    return 0;
}
