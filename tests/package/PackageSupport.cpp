/*
 * Helpers shared by the package tests: paths into the built package and the root it was unpacked
 * into, a bounded child-process runner, an environment standing for one user, small file and
 * catalogue helpers, and a driver for one update run through a main window. startAndClose passes
 * the two first-frame flags, and showedItsWindow then recognises a good run by its exact standard
 * output. runUpdate installs a message-box hook for the length of one run and clears it
 * afterwards, so two runs must not overlap.
 */
#include "PackageSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "DesignNames.h"
#include "app/MainWindow.h"
#include "db/Conn.h"
#include "ui/MessageBox.h"
#include "update/ui/UpdateWindow.h"

namespace vexo::ptest {

using namespace vexo::test::names;

QString packageFile() {
    return QStringLiteral(VEXO_PACKAGE_DIR "/vexo-catalog.deb");
}

QString packageRoot() {
    return QStringLiteral(VEXO_PACKAGE_DIR "/root");
}

QString inRoot(const QString& relative) {
    return packageRoot() + QLatin1Char('/') + relative;
}

QString ProcessResult::describe() const {
    return QStringLiteral("finished=%1 exit=%2\nstdout:\n%3\nstderr:\n%4")
        .arg(finished)
        .arg(exitCode)
        .arg(QString::fromUtf8(out), QString::fromUtf8(err));
}

// If the child does not start within ten seconds, the result has finished false, exit -1 and Qt's
// error text in err. A child that outruns boundMs is killed and given five more seconds. A crash
// or a kill reports exit -1, so neither can pass as a clean exit.
ProcessResult runProcess(const QString& program, const QStringList& args,
                         const QProcessEnvironment& env, int boundMs) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    ProcessResult r;
    if (!p.waitForStarted(10000)) {
        r.err = p.errorString().toUtf8();
        return r;
    }
    r.finished = p.waitForFinished(boundMs);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QProcessEnvironment userEnvironment(const QString& home, const QString& tmp) {
    QProcessEnvironment env;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    // Only these four variables are carried over. Everything else from the machine, proxy and XDG
    // variables included, is left out.
    for (const char* keep : {"PATH", "LANG", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (system.contains(QString::fromLatin1(keep)))
            env.insert(QString::fromLatin1(keep), system.value(QString::fromLatin1(keep)));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VEXO_SPLASH_MS"), QStringLiteral("0"));
    return env;
}

ProcessResult startAndClose(const QString& program, const QProcessEnvironment& env,
                            const QStringList& extra) {
    return runProcess(program,
                      QStringList{QStringLiteral("--report-first-frame"),
                                  QStringLiteral("--close-after-first-frame")} +
                          extra,
                      env);
}

bool showedItsWindow(const ProcessResult& r) {
    // Standard output must be exactly these two lines. Any extra output on stdout fails the check;
    // stderr is not looked at.
    return r.finished && r.exitCode == 0 && r.out == "first-frame\nclosing\n";
}

// kind and verTs go straight into the SQL text, and the hash is always 'test'. The record is
// committed before the connection closes, so a later process sees it.
void addUpdateRecord(const QString& catalogue, int kind, qint64 verTs) {
    db::Conn c;
    c.setDatabase(catalogue);
    c.connect();
    c.execute(QStringLiteral("insert into updates (entry_date, hash, type_id, ver_ts) values "
                             "(CURRENT_TIMESTAMP, 'test', %1, %2)")
                  .arg(kind)
                  .arg(verTs));
    c.commit();
    c.disconnect();
}

QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray sha256Of(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The device is read to its end. An unreadable file yields an empty hash instead of an error.
    h.addData(&f);
    return h.result().toHex();
}

bool copyTree(const QString& from, const QString& to) {
    // The parent folder must exist first. cp -a keeps modes and times, so the copied tree keeps
    // its executable bits and the modification times the tests compare.
    QDir().mkpath(QFileInfo(to).absolutePath());
    return runProcess(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}).exitCode == 0;
}

bool runUpdate(app::MainWindow& form, int boundMs) {
    // Where a box offers Yes it gets Yes; any other box gets Ok.
    ui::MessageBox::setHook([](const ui::MessageBox::Request& r) {
        return r.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    bool timedOut = false;
    QElapsedTimer clock;
    clock.start();
    QTimer watcher;
    watcher.setInterval(5);
    // Every 5 ms: once the run has finished and the button reads "Ok", it is clicked. Before that,
    // once more than boundMs has passed since the clock started, the window is closed and the run
    // counts as timed out.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* w = form.findChild<update::UpdateWindow*>();
        if (!w || !w->isVisible())
            return;
        auto* button = w->findChild<QPushButton*>(QString::fromLatin1(kUpdateButton));
        if (w->runFinished() && button && button->text() == QLatin1String("Ok")) {
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (clock.elapsed() > boundMs) {
            timedOut = true;
            w->close();
        }
    });
    watcher.start();
    // The watcher is stopped as soon as this click returns, so it acts only on events handled
    // while the click is being processed.
    QTest::mouseClick(form.findChild<QWidget*>(QString::fromLatin1(kMenuUpdateButton)),
                      Qt::LeftButton);
    watcher.stop();
    ui::MessageBox::clearHook();
    return !timedOut;
}

}  // namespace vexo::ptest
