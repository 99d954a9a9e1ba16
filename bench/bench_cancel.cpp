// Time from closing the update window (the thread's Cancel) to the end of the update thread, at
// random points of full update runs against a local nginx.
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
#include "db/Conn.h"
#include "update/HTTPThread.h"

using namespace vexo;
using Clock = std::chrono::steady_clock;

namespace {

// Stands in for the update window: answers every question at once (the new-products question
// with No) and lets the page reset pass.
class Responder : public QObject {
public:
    bool event(QEvent* e) override {
        const int t = e->type();
        if (t < update::UM_PROGRESS || t > update::UM_RESET_PAGES)
            return QObject::event(e);
        auto* m = static_cast<update::UpdateEvent*>(e);
        if (t == update::UM_STATUS_TEXT)
            status = m->text;
        if (t != update::UM_PROGRESS)
            lastMessage = t - update::UM_PROGRESS + 4;
        if (!thread)
            return true;
        switch (t) {
            case update::UM_ASK_YESNO:
                thread->Answer(m->text.startsWith(QStringLiteral("Показать")) ? update::idNo
                                                                              : update::idYes);
                break;
            case update::UM_SHOW_MESSAGE:
            case update::UM_RESET_PAGES:
                thread->Answer(update::idOK);
                break;
            case update::UM_NETWORK_ERROR_DIALOG:
            case update::UM_PROXY_AUTH_DIALOG:
            case update::UM_PROXY_SETTINGS_DIALOG:
                thread->Answer(update::idCancel);
                break;
            default:
                break;
        }
        return true;
    }
    update::THTTPThread* thread = nullptr;
    QString status;       // the last status text: the stage the run was in
    int lastMessage = 0;  // WM_USER-based number of the last message other than progress
};

// Where the slowest closes happened, for the report.
struct Sample {
    double ms;
    QString status;
    int lastMessage;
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
    const QString db = gSetup->programDir + QStringLiteral("vexo.db");
    QFile::remove(db);
    QFile::copy(gSetup->pristine, db);
    db::Conn conn;
    conn.setDatabase(db);
    conn.connect();

    auto responder = std::make_unique<Responder>();
    update::UpdateEnvironment env;
    env.conn = &conn;
    env.programDir = gSetup->programDir;
    env.downloadDir = gSetup->programDir;
    env.dist = settings::Distribution::defaults();
    env.dist.updateBaseUrl = gSetup->nginx->url(QStringLiteral("/ctlg/"));
    env.updateWindow = responder.get();
    env.mainWindow = responder.get();
    env.localVersion = [] { return QStringLiteral("1.0.0.44"); };
    env.systemProxy = [] { return QString(); };
    env.pauseMs = 10;
    auto thread = std::make_unique<update::THTTPThread>(env);
    responder->thread = thread.get();
    QElapsedTimer clock;
    clock.start();
    thread->start();
    double result = 0;
    if (cancelAfterMs < 0) {
        while (!thread->isFinished()) {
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
        thread->Cancel();
        result = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        gSamples.push_back({result, before.status, before.lastMessage});
    }
    responder->thread = nullptr;
    thread.reset();
    responder.reset();  // drops the messages still queued for it
    conn.disconnect();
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
        std::printf("  slow close %.2f ms after status \"%s\", last message WM_USER+%d\n",
                    slow[i].ms, slow[i].status.toUtf8().constData(), slow[i].lastMessage);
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
