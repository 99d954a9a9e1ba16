// An installation the program started is told at the next start: the program notes the installer
// it starts, the installer writes how it ended, and the next start of the main window reads both
// and says so when the installation failed, once.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "AppWindow.h"
#include "CatalogueFixture.h"
#include "DesignNames.h"
#include "TestSupport.h"
#include "app/MainWindow.h"
#include "core/Locations.h"
#include "core/StartProgram.h"
#include "ui/MessageBox.h"

using namespace vexo;
using namespace vexo::test::names;

namespace {

const QString kInstaller = QStringLiteral(VEXO_INSTALLER);

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits (bounded) for a condition that another process makes true.
bool eventually(const std::function<bool()>& done, int boundMs = 120000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

QStringList runCopiesIn(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral(".vexosetup-*")}, QDir::Files | QDir::Hidden);
}

// A stand-in installer, started as the program starts one (RUN --remove-self --result FILE): it
// waits for a file "go" beside it, then ends as the case says.
QByteArray standIn(const char* ending) {
    return QByteArray(
               "#!/bin/sh\n"
               "d=$(dirname \"$0\")\n"
               "while [ ! -e \"$d/go\" ]; do sleep 0.02; done\n") +
           ending + '\n';
}

TEST(InstallationOutcome, NothingIsKnownWhileTheInstallerRunsAndTheEndIsToldOnce) {
    struct Case {
        const char* name;
        const char* ending;
        InstallationOutcome expected;
    };
    const Case cases[] = {
        {"it says it installed", "printf '0\\n' >\"$3.new\" && mv \"$3.new\" \"$3\"; rm -f \"$0\"",
         InstallationOutcome::Succeeded},
        {"it says it failed", "printf '1\\n' >\"$3.new\" && mv \"$3.new\" \"$3\"; rm -f \"$0\"",
         InstallationOutcome::Failed},
        {"it ends without a word", "rm -f \"$0\"", InstallationOutcome::Failed},
        {"it is killed outright, its copy left", "kill -9 $$", InstallationOutcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        EXPECT_EQ(takeInstallationOutcome(dir.path()), InstallationOutcome::None);
        const QString download = dir.file(QStringLiteral("setup.run"));
        test::writeFile(download, standIn(c.ending));
        ASSERT_TRUE(startInstaller(download));
        EXPECT_EQ(takeInstallationOutcome(dir.path()), InstallationOutcome::Running);
        EXPECT_EQ(takeInstallationOutcome(dir.path()), InstallationOutcome::Running);
        test::writeFile(dir.file(QStringLiteral("go")), {});
        InstallationOutcome outcome = InstallationOutcome::Running;
        ASSERT_TRUE(eventually([&] {
            outcome = takeInstallationOutcome(dir.path());
            return outcome != InstallationOutcome::Running;
        }));
        EXPECT_EQ(outcome, c.expected);
        EXPECT_EQ(takeInstallationOutcome(dir.path()), InstallationOutcome::None);
        // An installer removes its copy last; the copy of a killed one goes with its outcome.
        EXPECT_TRUE(eventually([&] { return runCopiesIn(dir.path()).isEmpty(); }, 20000))
            << runCopiesIn(dir.path()).join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("vexosetup.pending"))));
        EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("vexosetup.result"))));
    }
}

// The project's installer, started by the program's own start function for a user whose home it
// cannot install into, fails; the next start of the main window says so with the log's path,
// and the start after that says nothing.
TEST(InstallationReport, AFailedInstallationIsToldAtTheNextStartOnceWithItsLog) {
    test::TempDir work;
    const QString downloads = work.file(QStringLiteral("downloads")) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(downloads));
    const QString download = downloads + QStringLiteral("vexosetup_linux.run");
    test::writeFile(download, readAll(kInstaller));
    const QString oddHome = work.file(QStringLiteral("a\nb"));
    ASSERT_TRUE(QDir().mkpath(oddHome));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", oddHome.toUtf8());
    const bool started = startInstaller(download);
    qputenv("HOME", oldHome);
    ASSERT_TRUE(started);
    ASSERT_TRUE(eventually([&] { return runCopiesIn(downloads).isEmpty(); }));
    const QString log = downloads + QStringLiteral("vexosetup.log");
    EXPECT_TRUE(QString::fromUtf8(readAll(log)).contains(QStringLiteral("перевод строки")))
        << readAll(log).toStdString();
    // Refused before anything was written.
    EXPECT_FALSE(QFileInfo::exists(oddHome + QStringLiteral("/.local")));

    test::TempDir program;
    test::makeFixtureCatalogue(program.file(QStringLiteral("vexo.db")));
    Locations where = Locations::portable(program.path());
    where.downloadDir = downloads;
    std::vector<ui::MessageBox::Request> told;
    ui::MessageBox::setHook([&](const ui::MessageBox::Request& r) {
        if (r.text.contains(QStringLiteral("обновление программы")))
            told.push_back(r);
        return QMessageBox::Ok;
    });
    app::Session::Options options;
    options.locations = where;
    // A window that closes before its report's time (it closes for the installer it started)
    // leaves the outcome to the next start.
    {
        test::AppWindow closing(options);
        closing->show();
        auto* report = closing->findChild<QTimer*>(QString::fromLatin1(kInstallationReportTimer));
        ASSERT_NE(report, nullptr);
        closing->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !report->isActive(); }, 20000));
    }
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(QFile::exists(downloads + QStringLiteral("vexosetup.pending")));

    test::AppWindow form(options);
    form->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 20000));
    form.reset();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, QStringLiteral("Не удалось установить обновление программы.\n"
                                           "Подробности в файле:\n") +
                                log);
    EXPECT_TRUE(told[0].selectable);  // the path can be copied
    EXPECT_TRUE(QFile::exists(log));
    EXPECT_FALSE(QFile::exists(downloads + QStringLiteral("vexosetup.pending")));

    form.open(options);
    form->show();
    auto* report = form->findChild<QTimer*>(QString::fromLatin1(kInstallationReportTimer));
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !report->isActive(); }, 20000));
    form.reset();
    ui::MessageBox::clearHook();
    EXPECT_EQ(told.size(), 1u);
}

}  // namespace
