// The program's own update on Linux: the installer the project builds, published with
// vexo-admin, is downloaded, verified and started by the update run of the real main window
// against nginx, and installs the new version for the user; the installer itself refuses a
// damaged file and switches an earlier installation over in one step.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>

#include "CatalogueFixture.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "app/MainWindow.h"
#include "core/StartProgram.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "settings/Distribution.h"
#include "ui/MessageBox.h"
#include "update/UpdateEnvironment.h"
#include "update/ui/UpdateWindow.h"

using namespace vexo;

namespace {

const QString kInstaller = QStringLiteral(VEXO_INSTALLER);
const QString kAdmin = QStringLiteral(VEXO_ADMIN);
const QString kVersion = QStringLiteral(VEXO_VERSION);

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Ran {
    int exitCode = -1;
    QByteArray out, err;
};

Ran run(const QString& program, const QStringList& args,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Ran r;
    if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit)
        r.exitCode = p.exitCode();
    else
        p.kill();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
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

QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

TEST(SelfUpdate, TheInstallersNameComesFromTheDistributionAsAPlainFileName) {
    const QString fallback = settings::Distribution::defaultInstallerFileName();
    EXPECT_EQ(fallback, QStringLiteral("vexosetup_nodb.exe"));
    EXPECT_EQ(settings::Distribution::defaults().installerFileName, fallback);
    struct Case {
        const char* line;
        QString expected;
    };
    const Case cases[] = {
        {"", fallback},
        {"InstallerFileName=vexosetup_linux.run", QStringLiteral("vexosetup_linux.run")},
        {"installerfilename = Setup-1.0_x86.run", QStringLiteral("Setup-1.0_x86.run")},
        // Nothing that leaves the download folder, hides, reads as an option or needs quoting.
        {"InstallerFileName=../../.profile", fallback},
        {"InstallerFileName=/tmp/x.run", fallback},
        {"InstallerFileName=a/b.run", fallback},
        {"InstallerFileName=.hidden", fallback},
        {"InstallerFileName=-rf", fallback},
        {"InstallerFileName=a b.run", fallback},
        {"InstallerFileName=setup;rm.run", fallback},
        {"InstallerFileName=установка.run", fallback},
        {"InstallerFileName=", fallback},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        test::writeFile(dir.file(QStringLiteral("distribution.ini")), QByteArray(c.line) + '\n');
        EXPECT_EQ(settings::Distribution::load(dir.path()).installerFileName, c.expected);
    }
}

// The update window removes the downloaded file when it closes, right after the start; a
// running installer does not keep its file here, so it runs from a name of its own.
TEST(SelfUpdate, AnInstallerRunsFromANameOfItsOwnWithItsArguments) {
    test::TempDir dir;
    const QString download = dir.file(QStringLiteral("setup.run"));
    test::writeFile(download,
                    "#!/bin/sh\n"
                    "d=$(dirname \"$0\")\n"
                    "printf '%s\\n' \"$0\" \"$@\" >\"$d/args.tmp\"\n"
                    "mv \"$d/args.tmp\" \"$d/args\"\n");
    ASSERT_TRUE(startInstaller(download));
    EXPECT_FALSE(QFile::exists(download));
    ASSERT_TRUE(eventually([&] { return QFile::exists(dir.file(QStringLiteral("args"))); }));
    const QStringList args =
        QString::fromUtf8(readAll(dir.file(QStringLiteral("args")))).split(QLatin1Char('\n'));
    ASSERT_GE(args.size(), 2);
    const QFileInfo self(args[0]);
    EXPECT_EQ(self.absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_TRUE(self.fileName().startsWith(QLatin1Char('.'))) << args[0].toStdString();
    EXPECT_EQ(args.mid(1, args.size() - 2), QStringList{QStringLiteral("--remove-self")});
}

TEST(SelfUpdate, AFileThatCannotRunIsReportedAndLeavesNothingBehind) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray noise(4096, '\0');
    for (char& c : noise)
        c = static_cast<char>(QRandomGenerator::global()->generate());
    const Case cases[] = {{"not a program", noise},
                          {"a Windows installer", QByteArray("MZ\x90\0", 4) + noise},
                          {"an empty file", QByteArray()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const QString download = dir.file(QStringLiteral("setup.run"));
        test::writeFile(download, c.bytes);
        EXPECT_FALSE(startInstaller(download));
        QStringList left = filesIn(dir.path());
        left.removeAll(QStringLiteral("vexosetup.log"));
        EXPECT_EQ(left, QStringList());
    }
    test::TempDir dir;
    EXPECT_FALSE(startInstaller(dir.file(QStringLiteral("missing.run"))));
}

// The installer the project builds, run as a user would run it.
class InstallerScriptTest : public ::testing::Test {
protected:
    Ran install(const QString& file) {
        QFile::setPermissions(
            file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        return run(file, {}, env);
    }
    QString copyOfInstaller(const QByteArray& bytes) {
        const QString file = work.file(QStringLiteral("setup-%1.run").arg(++copies));
        test::writeFile(file, bytes);
        return file;
    }
    QString root() const { return home.file(QStringLiteral(".local/lib/vexo-catalog")); }
    QStringList trees() const {
        return QDir(root()).entryList(
            QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    }
    QString current() const {
        return QFileInfo(root() + QStringLiteral("/current")).symLinkTarget();
    }

    test::TempDir home;
    test::TempDir work;
    int copies = 0;
};

TEST_F(InstallerScriptTest, ADamagedInstallerChangesNothingAndAGoodOneSwitchesOver) {
    const QByteArray good = readAll(kInstaller);
    ASSERT_GT(good.size(), 100000);
    const Ran first = install(copyOfInstaller(good));
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const QString firstTree = current();
    ASSERT_FALSE(firstTree.isEmpty());
    const QStringList installed = trees();

    QByteArray flipped = good;
    flipped[flipped.size() - 5000] = static_cast<char>(flipped[flipped.size() - 5000] ^ 0x20);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case damaged[] = {{"cut short by a byte", good.left(good.size() - 1)},
                            {"cut in its header", good.left(300)},
                            {"one byte of the payload changed", flipped}};
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.name);
        const Ran r = install(copyOfInstaller(c.bytes));
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(current(), firstTree);
        EXPECT_EQ(trees(), installed);
    }

    const Ran second = install(copyOfInstaller(good));
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_NE(current(), firstTree);
    EXPECT_EQ(trees().size(), 1);  // the earlier tree is gone
    EXPECT_FALSE(QFileInfo::exists(firstTree));
    const Ran version =
        run(home.file(QStringLiteral(".local/bin/VexoCatalog")), {QStringLiteral("--version")});
    EXPECT_EQ(version.out, "VexoCatalog " + kVersion.toUtf8() + '\n');
}

// The whole way: vexo-admin publishes the project's installer, signed; the real main window's
// update run, whose own version is made older, downloads it from nginx, verifies it and starts
// it with the program's own start function; the program closes; the installer installs the new
// version into the user's home.
TEST(SelfUpdate, TheUpdateRunInstallsThePublishedInstallerForTheUser) {
    test::TempDir work;
    const QString installerName = QFileInfo(kInstaller).fileName();
    const QString key = work.file(QStringLiteral("signing.pem"));
    const QString publicKey = work.file(QStringLiteral("signing.pub"));
    const Ran keygen = run(kAdmin, {QStringLiteral("keygen"), key, publicKey});
    ASSERT_EQ(keygen.exitCode, 0) << keygen.err.toStdString();
    const QString distribution = work.file(QStringLiteral("dist"));
    QDir().mkpath(distribution);
    test::writeFile(distribution + QStringLiteral("/distribution.ini"),
                    "InstallerFileName=" + installerName.toUtf8() + '\n');
    const QString serverDb = work.file(QStringLiteral("server.db"));
    test::makeFixtureCatalogue(serverDb);
    const QString site = work.file(QStringLiteral("site"));
    const Ran publish = run(
        kAdmin, {QStringLiteral("publish"), serverDb, site, QStringLiteral("--installer"),
                 kInstaller, QStringLiteral("--version"), kVersion, QStringLiteral("--signing-key"),
                 key, QStringLiteral("--distribution"), distribution});
    ASSERT_EQ(publish.exitCode, 0) << publish.err.toStdString();
    ASSERT_EQ(readAll(site + QLatin1Char('/') + installerName), readAll(kInstaller));
    itest::Nginx nginx(QString::fromUtf8(readAll(site + QStringLiteral("/nginx-vexo.conf"))));
    ASSERT_TRUE(nginx.ok()) << nginx.errorLog().toStdString();

    // The user's home, as the installer and the program's download folder see it.
    test::TempDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldData = qgetenv("XDG_DATA_HOME");
    const QString dataHome = home.file(QStringLiteral(".local/share"));
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());

    test::TempDir program;
    test::makeFixtureCatalogue(program.file(QStringLiteral("vexo.db")));
    const QString publicHex = QString::fromLatin1(readAll(publicKey).trimmed());
    app::MainWindow::setUpdateEnvironmentHook([&](update::UpdateEnvironment& env) {
        env.pauseMs = 10;
        env.dist.updateBaseUrl = nginx.url(QStringLiteral("/ctlg/"));
        env.dist.installerPublicKey = publicHex;
        env.dist.installerFileName = installerName;
        env.systemProxy = [] { return QString(); };
        env.localVersion = [] { return QStringLiteral("0.9.9.9"); };
        env.startInstaller = [](const QString& path) { return startInstaller(path); };
    });
    QStringList captions;
    ui::MessageBox::setHook([&](const ui::MessageBox::Request& r) {
        captions << r.caption;
        return r.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    app::MainWindow::Options options;
    options.programDir = program.path();
    options.programDirWritable = true;
    auto form = std::make_unique<app::MainWindow>(options);
    const QString downloads = form->downloadDir();
    form->show();
    QTimer watcher;  // a run that ends without starting the installer is closed, not waited on
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* w = form->findChild<update::UpdateWindow*>();
        if (w && w->isVisible() && w->runFinished())
            w->close();
    });
    watcher.start(20);
    QTest::mouseClick(form->findChild<QWidget*>(QStringLiteral("MenuButtonUpdate")),
                      Qt::LeftButton);
    watcher.stop();
    ui::MessageBox::clearHook();
    app::MainWindow::setUpdateEnvironmentHook({});
    EXPECT_EQ(captions, QStringList({QStringLiteral("Доступно обновление приложения"),
                                     QStringLiteral("Сообщение")}));
    EXPECT_FALSE(form->isVisible());  // closed for the installer
    form.reset();

    // The installer removes its own file last.
    const bool ended = eventually([&] {
        for (const QString& f : filesIn(downloads))
            if (f.startsWith(QLatin1String(".vexosetup-")) || f == installerName)
                return false;
        return true;
    });
    const QString log = QString::fromUtf8(readAll(downloads + QStringLiteral("vexosetup.log")));
    qputenv("HOME", oldHome);
    qputenv("XDG_DATA_HOME", oldData);
    ASSERT_TRUE(ended) << log.toStdString();

    const Ran version =
        run(home.file(QStringLiteral(".local/bin/VexoCatalog")), {QStringLiteral("--version")});
    EXPECT_EQ(version.out, "VexoCatalog " + kVersion.toUtf8() + '\n') << log.toStdString();
    const QByteArray entry = readAll(dataHome + QStringLiteral("/applications/") +
                                     QStringLiteral(VEXO_APP_ID) + QStringLiteral(".desktop"));
    EXPECT_TRUE(entry.contains("\nExec=\"" + home.path().toUtf8() + "/.local/bin/VexoCatalog\"\n"))
        << entry.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dataHome + QStringLiteral("/icons/hicolor/48x48/apps/") +
                                  QStringLiteral(VEXO_APP_ID) + QStringLiteral(".png")));

    // The application update was recorded before the program closed.
    db::Conn conn;
    conn.setDatabase(program.file(QStringLiteral("vexo.db")));
    conn.connect();
    db::Query q(conn);
    q.setSql(QStringLiteral("select version from updates where type_id = 2"));
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.asString(QStringLiteral("version")), QString(kVersion).remove(QLatin1Char('.')));
    conn.disconnect();
}

}  // namespace
