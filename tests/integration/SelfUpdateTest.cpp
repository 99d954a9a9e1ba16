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
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>

#include "AppWindow.h"
#include "CatalogueFixture.h"
#include "DesignNames.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "app/MainWindow.h"
#include "core/Locations.h"
#include "core/StartProgram.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "settings/Distribution.h"
#include "ui/MessageBox.h"
#include "update/UpdateEnvironment.h"
#include "update/ui/UpdateWindow.h"

using namespace vexo;
using namespace vexo::test::names;

namespace {

// Paths of the project's installer and admin tool, and the version string, all taken from macros
// defined for the build.
const QString kInstaller = QStringLiteral(VEXO_INSTALLER);
const QString kAdmin = QStringLiteral(VEXO_ADMIN);
const QString kVersion = QStringLiteral(VEXO_VERSION);

// Returns an empty array when the file cannot be opened, so a missing file compares as empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// exitCode stays -1 unless the process ended normally within the bound. The output is captured in
// every case.
struct Ran {
    int exitCode = -1;
    QByteArray out, err;
};

// Runs the program with the given environment and waits up to 120000 ms. On a timeout, a crash or
// a failed start it kills the process and leaves exitCode at -1. The output is read after the
// process has ended or been killed.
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
    // Polls every 20 ms. It returns true as soon as done() holds, and returns false, without a
    // last check, once more than boundMs have passed.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Names sorted, with hidden files included, so the dot-named copies of a running installer show up
// here.
QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A line "installerfilename = ..." shows that the key ignores case and that spaces around '=' are
// dropped. Every rejected value, and an empty file, falls back to the default name.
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
    // One folder is shared by all cases. The file is rewritten for each case, so each load sees
    // only that case's line.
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
    // The download name is gone right after the start, although the script has not run yet.
    ASSERT_TRUE(startInstaller(download));
    EXPECT_FALSE(QFile::exists(download));
    ASSERT_TRUE(eventually([&] { return QFile::exists(dir.file(QStringLiteral("args"))); }));
    const QStringList args =
        QString::fromUtf8(readAll(dir.file(QStringLiteral("args")))).split(QLatin1Char('\n'));
    // The trailing newline leaves an empty last element. So args[0] is $0, and mid(1, size-2)
    // drops both ends. For example, 5 elements give mid(1, 3): --remove-self, --result and the
    // result path.
    ASSERT_GE(args.size(), 2);
    const QFileInfo self(args[0]);
    EXPECT_EQ(self.absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    // The copy it runs sits beside the download under a hidden name.
    EXPECT_TRUE(self.fileName().startsWith(QLatin1Char('.'))) << args[0].toStdString();
    EXPECT_EQ(args.mid(1, args.size() - 2),
              QStringList({QStringLiteral("--remove-self"), QStringLiteral("--result"),
                           QDir(dir.path()).filePath(QStringLiteral("vexosetup.result"))}));
}

TEST(SelfUpdate, AFileThatCannotRunIsReportedAndLeavesNothingBehind) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Random on each run, so the bytes differ from run to run.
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
        // Only the log may remain. The download and any copy of it must be gone.
        left.removeAll(QStringLiteral("vexosetup.log"));
        EXPECT_EQ(left, QStringList());
    }
    test::TempDir dir;
    // A file that does not exist is refused too.
    EXPECT_FALSE(startInstaller(dir.file(QStringLiteral("missing.run"))));
}

// The installer the project builds, run as a user would run it.
class InstallerScriptTest : public ::testing::Test {
protected:
    // Installs for a user whose home is `userHome` (the test's home when empty).
    Ran install(const QString& file, const QString& userHome = {}, const QString& dataHome = {},
                const QStringList& args = {}) {
        // Gives the owner read, write and execute so the copy can run.
        QFile::setPermissions(
            file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // When userHome is empty, the installer sees the fixture's home.
        env.insert(QStringLiteral("HOME"), userHome.isEmpty() ? home.path() : userHome);
        // When dataHome is empty, XDG_DATA_HOME is removed rather than inherited from the machine.
        if (dataHome.isEmpty())
            env.remove(QStringLiteral("XDG_DATA_HOME"));
        else
            env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        return run(file, args, env);
    }
    QString copyOfInstaller(const QByteArray& bytes) {
        // Copies are numbered setup-1.run, setup-2.run and so on, so each install runs its own
        // file.
        const QString file = work.file(QStringLiteral("setup-%1.run").arg(++copies));
        test::writeFile(file, bytes);
        return file;
    }
    QString root() const { return home.file(QStringLiteral(".local/lib/vexo-catalog")); }
    // Real directories under root(), sorted. The current link is a symlink, so it is left out and
    // only installed trees are listed.
    QStringList trees() const {
        return QDir(root()).entryList(
            QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    }
    QString current() const {
        // The absolute target of root()/current. It is empty when there is no such link.
        return QFileInfo(root() + QStringLiteral("/current")).symLinkTarget();
    }

    test::TempDir home;
    test::TempDir work;
    int copies = 0;
};

TEST_F(InstallerScriptTest, ADamagedInstallerChangesNothingAndAGoodOneSwitchesOver) {
    const QByteArray good = readAll(kInstaller);
    // Makes sure the installer is a real build product and not a small placeholder.
    ASSERT_GT(good.size(), 100000);
    const Ran first = install(copyOfInstaller(good));
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const QString firstTree = current();
    ASSERT_FALSE(firstTree.isEmpty());
    const QStringList installed = trees();

    QByteArray flipped = good;
    // Flips one bit of the byte 5000 from the end, which changes the payload without changing the
    // size.
    flipped[flipped.size() - 5000] = static_cast<char>(flipped[flipped.size() - 5000] ^ 0x20);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case damaged[] = {{"cut short by a byte", good.left(good.size() - 1)},
                            {"cut in its header", good.left(300)},
                            {"one byte of the payload changed", flipped}};
    // Each damaged copy must exit non-zero and leave both the current link and the list of trees
    // exactly as the first install left them.
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.name);
        const Ran r = install(copyOfInstaller(c.bytes));
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(current(), firstTree);
        EXPECT_EQ(trees(), installed);
    }

    // A second good install points current to a new tree and removes the first one, so one tree
    // remains.
    const Ran second = install(copyOfInstaller(good));
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_NE(current(), firstTree);
    EXPECT_EQ(trees().size(), 1);  // the earlier tree is gone
    EXPECT_FALSE(QFileInfo::exists(firstTree));
    // The launcher in .local/bin prints "VexoCatalog " followed by the built version and a
    // newline.
    const Ran version =
        run(home.file(QStringLiteral(".local/bin/VexoCatalog")), {QStringLiteral("--version")});
    EXPECT_EQ(version.out, "VexoCatalog " + kVersion.toUtf8() + '\n');
}

// A path with a line break cannot be named in the desktop entry: the installer says so before it
// writes anything, and an earlier installation stays the current one.
TEST_F(InstallerScriptTest, APathWithALineBreakIsRefusedBeforeAnythingChanges) {
    const QByteArray good = readAll(kInstaller);
    const QString odd = home.file(QStringLiteral("a\nb"));
    struct Case {
        const char* name;
        QString userHome, dataHome, prefix;
    };
    const Case cases[] = {
        {"the home", odd, {}, {}},
        {"the data folder", home.path(), odd + QStringLiteral("/share"), {}},
        {"the prefix", home.path(), {}, odd + QStringLiteral("/usr")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no prefix given, the installation goes under the case's home in .local.
        const QString prefix =
            c.prefix.isEmpty() ? c.userHome + QStringLiteral("/.local") : c.prefix;
        // An earlier installation under that prefix.
        const QString lib = prefix + QStringLiteral("/lib/vexo-catalog");
        // Makes an earlier tree 0.9-old and a relative current link to it. The cases share homes
        // and QFile::link fails on an existing name, so any old link is removed first.
        ASSERT_TRUE(QDir().mkpath(lib + QStringLiteral("/0.9-old/bin")));
        QFile::remove(lib + QStringLiteral("/current"));
        ASSERT_TRUE(QFile::link(QStringLiteral("0.9-old"), lib + QStringLiteral("/current")));
        const QStringList before =
            QDir(lib).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // --prefix is passed only in the case that sets one.
        const Ran r = install(
            copyOfInstaller(good), c.userHome, c.dataHome,
            c.prefix.isEmpty() ? QStringList() : QStringList{QStringLiteral("--prefix"), c.prefix});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("перевод строки")))
            << r.err.toStdString();
        // symLinkTarget resolves the relative target, so it is compared with the absolute path of
        // 0.9-old.
        EXPECT_EQ(QFileInfo(lib + QStringLiteral("/current")).symLinkTarget(),
                  lib + QStringLiteral("/0.9-old"));
        EXPECT_EQ(QDir(lib).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  before);
        // No launcher link may be written either.
        EXPECT_FALSE(QFileInfo(prefix + QStringLiteral("/bin/VexoCatalog")).isSymLink());
    }
}

// GLib looks for the program of a desktop entry before it turns "%%" back into "%", and drops an
// entry it cannot start: a home with "%" still gets a menu entry that GLib takes and that
// starts the program installed there.
TEST_F(InstallerScriptTest, APercentInThePathGivesAnEntryGLibTakes) {
    // A home named "50%off" inside the fixture's home.
    const QString userHome = home.file(QStringLiteral("50%off"));
    ASSERT_TRUE(QDir().mkpath(userHome));
    const Ran r = install(copyOfInstaller(readAll(kInstaller)), userHome);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString exe = userHome + QStringLiteral("/.local/bin/VexoCatalog");
    EXPECT_EQ(run(exe, {QStringLiteral("--version")}).out,
              "VexoCatalog " + kVersion.toUtf8() + '\n');
    const QString apps = userHome + QStringLiteral("/.local/share/applications");
    const QString entry =
        apps + QStringLiteral("/") + QStringLiteral(VEXO_APP_ID) + QStringLiteral(".desktop");
    const QByteArray text = readAll(entry);
    // Each "%" is doubled the way the entry must spell it, for example "/50%off/" becomes
    // "/50%%off/". The Exec line is expected to start the program through env with the path
    // quoted.
    QByteArray escaped = exe.toUtf8();
    escaped.replace("%", "%%");
    EXPECT_TRUE(text.contains("\nExec=env \"" + escaped + "\"\n")) << text.toStdString();
    // A missing desktop-file-validate also fails here, because run leaves exitCode at -1.
    const Ran valid = run(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(valid.exitCode, 0) << valid.out.toStdString() << valid.err.toStdString();
    // Without gio the rest is skipped, and the checks before this point still count.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        GTEST_SKIP() << "no gio here to read the entry as GLib does";
    // GLib's reader: making the entry a handler loads it, and fails when GLib drops it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_DATA_HOME points GLib at the installed applications folder. XDG_CONFIG_HOME keeps the
    // association that "gio mime" writes inside the test's folder.
    env.insert(QStringLiteral("XDG_DATA_HOME"), userHome + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), work.file(QStringLiteral("config")));
    const Ran loaded = run(gio,
                           {QStringLiteral("mime"), QStringLiteral("application/x-vexo-test"),
                            QStringLiteral(VEXO_APP_ID) + QStringLiteral(".desktop")},
                           env);
    EXPECT_EQ(loaded.exitCode, 0) << loaded.err.toStdString();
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
    // One key pair is made, and its private key signs both the update files and the package.
    const Ran keygen = run(kAdmin, {QStringLiteral("keygen"), key, publicKey});
    ASSERT_EQ(keygen.exitCode, 0) << keygen.err.toStdString();
    const QString distribution = work.file(QStringLiteral("dist"));
    QDir().mkpath(distribution);
    // The distribution file names the installer and carries the public key.
    test::writeFile(distribution + QStringLiteral("/distribution.ini"),
                    "InstallerFileName=" + installerName.toUtf8() +
                        "\nPackagePublicKey=" + readAll(publicKey).trimmed() + '\n');
    const QString serverDb = work.file(QStringLiteral("server.db"));
    test::makeFixtureCatalogue(serverDb);
    const QString site = work.file(QStringLiteral("site"));
    // Publishes the catalogue and the installer, signed, into the site folder, which also receives
    // an nginx configuration.
    const Ran publish =
        run(kAdmin, {QStringLiteral("publish"), serverDb, site, QStringLiteral("--installer"),
                     kInstaller, QStringLiteral("--version"), kVersion,
                     QStringLiteral("--signing-key"), key, QStringLiteral("--package-signing-key"),
                     key, QStringLiteral("--distribution"), distribution});
    ASSERT_EQ(publish.exitCode, 0) << publish.err.toStdString();
    // The published installer must be byte for byte the built one.
    ASSERT_EQ(readAll(site + QLatin1Char('/') + installerName), readAll(kInstaller));
    itest::Nginx nginx(QString::fromUtf8(readAll(site + QStringLiteral("/nginx-vexo.conf"))));
    ASSERT_TRUE(nginx.ok()) << nginx.errorLog().toStdString();

    // The user's home, as the installer and the program's download folder see it.
    test::TempDir home;
    // The old values are put back once the installer has ended and before the ASSERT that could
    // end the test.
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
        env.dist.packagePublicKey = publicHex;
        env.dist.installerFileName = installerName;
        env.systemProxy = [] { return QString(); };
        env.localVersion = [] { return QStringLiteral("0.9.9.9"); };
        env.startInstaller = [](const QString& path, const QString&) {
            return startInstaller(path);
        };
    });
    QStringList captions;
    // Records each caption and answers Yes wherever Yes is offered, which accepts the update, and
    // Ok otherwise.
    ui::MessageBox::setHook([&](const ui::MessageBox::Request& r) {
        captions << r.caption;
        return r.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    app::Session::Options options;
    options.programDir = program.path();
    options.programDirWritable = true;
    test::AppWindow form(options);
    // The download folder the session uses; the installer works in it and leaves its log and
    // result there.
    const QString downloads = form.session().locations().downloadDir;
    form->show();
    QTimer watcher;  // a run that ends without starting the installer is closed, not waited on
    // Every 20 ms, closes an update window whose run has finished while it is still shown, so a
    // run that never starts the installer does not hold the click below.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* w = form->findChild<update::UpdateWindow*>();
        if (w && w->isVisible() && w->runFinished())
            w->close();
    });
    watcher.start(20);
    QTest::mouseClick(form->findChild<QWidget*>(QString::fromLatin1(kMenuUpdateButton)),
                      Qt::LeftButton);
    watcher.stop();
    ui::MessageBox::clearHook();
    app::MainWindow::setUpdateEnvironmentHook({});
    // Exactly two messages are expected: the update offer, then a message.
    EXPECT_EQ(captions, QStringList({QStringLiteral("Доступно обновление приложения"),
                                     QStringLiteral("Сообщение")}));
    // Closed for the installer: the close is posted, and may come after the update window's
    // own loop has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 5000);
    // Destroys the main window before the wait, so nothing of it stays while the installer runs.
    form.reset();

    // The installer removes its own file last.
    const bool ended = eventually([&] {
        // The run is not over while a hidden run copy or the downloaded installer is still
        // present.
        for (const QString& f : filesIn(downloads))
            if (f.startsWith(QLatin1String(".vexosetup-")) || f == installerName)
                return false;
        return true;
    });
    // The log is read before any assertion so that a failure can print it.
    const QString log = QString::fromUtf8(readAll(downloads + QStringLiteral("vexosetup.log")));
    qputenv("HOME", oldHome);
    qputenv("XDG_DATA_HOME", oldData);
    ASSERT_TRUE(ended) << log.toStdString();
    // The result file holds "0\n" for the successful run.
    EXPECT_EQ(readAll(downloads + QStringLiteral("vexosetup.result")), "0\n");

    // The next start forgets an installation that went well, without a word.
    QStringList later;
    ui::MessageBox::setHook([&](const ui::MessageBox::Request& r) {
        later << r.text;
        return QMessageBox::Ok;
    });
    // A portable location at the program folder, with downloads in the same folder the update
    // used, so this start finds the pending note and the result.
    Locations where = Locations::portable(program.path());
    where.downloadDir = downloads;
    app::Session::Options next;
    next.locations = where;
    test::AppWindow again(next);
    again->show();
    auto* report = again->findChild<QTimer*>(QString::fromLatin1(kInstallationReportTimer));
    ASSERT_NE(report, nullptr);
    // The report timer stops once the start has dealt with the outcome. A success brings no
    // message, and both files are removed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !report->isActive(); }, 20000));
    ui::MessageBox::clearHook();
    again.reset();
    for (const QString& text : later)
        EXPECT_FALSE(text.contains(QStringLiteral("обновление программы"))) << text.toStdString();
    EXPECT_FALSE(QFile::exists(downloads + QStringLiteral("vexosetup.pending")));
    EXPECT_FALSE(QFile::exists(downloads + QStringLiteral("vexosetup.result")));

    // The version the installer put into the user's home.
    const Ran version =
        run(home.file(QStringLiteral(".local/bin/VexoCatalog")), {QStringLiteral("--version")});
    EXPECT_EQ(version.out, "VexoCatalog " + kVersion.toUtf8() + '\n') << log.toStdString();
    const QByteArray entry = readAll(dataHome + QStringLiteral("/applications/") +
                                     QStringLiteral(VEXO_APP_ID) + QStringLiteral(".desktop"));
    // The entry starts the program by its quoted path in the user's .local/bin.
    EXPECT_TRUE(entry.contains("\nExec=\"" + home.path().toUtf8() + "/.local/bin/VexoCatalog\"\n"))
        << entry.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dataHome + QStringLiteral("/icons/hicolor/48x48/apps/") +
                                  QStringLiteral(VEXO_APP_ID) + QStringLiteral(".png")));

    // The application update was recorded before the program closed.
    db::Conn conn;
    // Opens the program's own catalogue to read the recorded application update.
    conn.setDatabase(program.file(QStringLiteral("vexo.db")));
    conn.connect();
    db::Query q(conn, QStringLiteral("select version from updates where type_id = 2"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), QString(kVersion).remove(QLatin1Char('.')));
    // The query is reset before the connection is closed.
    q.reset();
    conn.disconnect();
}

}  // namespace
