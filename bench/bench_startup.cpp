// Start-up and shutdown of the whole program as the user feels them, on the full-size demo
// catalogue, plain and encrypted: process start to the main window's first painted frame (the
// splash pause set to 0), and the window's close to the end of the process.
//
//   VEXO_BENCH_DIR=DIR bench_startup [RUNS]   DIR/plain/vexo.db and DIR/encrypted/vexo.db, as
//                                              bench_ui leaves them (run it first)
//
// Run it under a window system (Xvfb and a window manager) for the figures the user sees; the
// offscreen platform gives the program's own share. Each run has a home of its own, so that
// nothing a run leaves behind changes the next.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Run {
    double startMs = -1;     // process start to "first-frame"
    double shutdownMs = -1;  // "closing" to the process's end
};

Run runOnce(const QString& program, const QString& catalogue) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEXO_SPLASH_MS"), QStringLiteral("0"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    Run run;
    QElapsedTimer clock;
    qint64 closing = -1;
    QByteArray out;
    clock.start();
    p.start(program,
            {QStringLiteral("--catalogue"), catalogue, QStringLiteral("--report-first-frame"),
             QStringLiteral("--close-after-first-frame")});
    if (!p.waitForStarted(10000))
        return run;
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(20);
        out += p.readAllStandardOutput();
        if (run.startMs < 0 && out.contains("first-frame\n"))
            run.startMs = clock.nsecsElapsed() / 1e6;
        if (closing < 0 && out.contains("closing\n"))
            closing = clock.nsecsElapsed();
        if (clock.elapsed() > 60000) {
            p.kill();
            p.waitForFinished();
            return {};
        }
    }
    const qint64 end = clock.nsecsElapsed();
    if (closing >= 0 && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        run.shutdownMs = (end - closing) / 1e6;
    return run;
}

void report(const char* what, std::vector<double> ms) {
    if (ms.empty()) {
        std::printf("%-28s no run finished\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s median %7.1f ms   min %7.1f   max %7.1f   (%zu runs)\n", what,
                ms[ms.size() / 2], ms.front(), ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("VexoCatalog"));
    const QByteArray base = qgetenv("VEXO_BENCH_DIR");
    if (base.isEmpty() || !QFileInfo::exists(program)) {
        std::fprintf(stderr,
                     "usage: VEXO_BENCH_DIR=DIR bench_startup [RUNS] (VexoCatalog beside "
                     "it)\n");
        return 2;
    }
    // The program picks its platform as a user's start would: the window system when there is
    // one. Said here, so that a figure is never read as another platform's.
    const QString platform =
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")   ? qEnvironmentVariable("QT_QPA_PLATFORM")
        : !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? QStringLiteral("wayland")
        : !qEnvironmentVariableIsEmpty("DISPLAY")         ? QStringLiteral("xcb")
                                                  : QStringLiteral("none (no window system)");
    std::printf("platform: %s\n", qPrintable(platform));
    for (const char* kind : {"plain", "encrypted"}) {
        const QString catalogue =
            QDir(QString::fromLocal8Bit(base))
                .filePath(QString::fromLatin1(kind) + QStringLiteral("/vexo.db"));
        if (!QFileInfo::exists(catalogue)) {
            std::printf("%s: no catalogue at %s\n", kind, qPrintable(catalogue));
            continue;
        }
        runOnce(program, catalogue);  // warm-up: the file in the page cache
        std::vector<double> start, shutdown;
        for (int i = 0; i < runs; ++i) {
            const Run r = runOnce(program, catalogue);
            if (r.startMs >= 0)
                start.push_back(r.startMs);
            if (r.shutdownMs >= 0)
                shutdown.push_back(r.shutdownMs);
        }
        std::printf("%s\n", kind);
        report("  start to first frame", start);
        report("  close to process end", shutdown);
    }
    return 0;
}
