// The program that the system's package installed updates through the system: the update run of
// the real main window downloads the package published beside the installer from nginx, checks
// it as it checks an installer, and hands it to the system's package installer (here stand-ins
// on PATH for pkcon, xdg-mime and xdg-open, and for apt-cache); the user-level installer is
// neither downloaded nor started. Where the maker's repository is among the system's sources,
// the run says that the system's updates bring the new version.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "AppWindow.h"
#include "CatalogueFixture.h"
#include "DesignNames.h"
#include "PackageSupport.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "app/MainWindow.h"
#include "core/Locations.h"
#include "core/StartProgram.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "ui/MessageBox.h"
#include "update/UpdateEnvironment.h"
#include "update/ui/UpdateWindow.h"

using namespace vexo;
using namespace vexo::ptest;
using namespace vexo::test::names;

namespace {

const QString kAdmin = QStringLiteral(VEXO_ADMIN);
const QString kInstaller = QStringLiteral(VEXO_INSTALLER);
const QString kVersion = QStringLiteral(VEXO_VERSION);

void writeScript(const QString& path, const QByteArray& body) {
    test::writeFile(path, "#!/bin/sh\nPATH=/usr/bin:/bin\n" + body);
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// What the stand-ins record: their arguments, and a copy of the file they were given.
const QByteArray kRecord =
    "d=$(dirname \"$0\")\n"
    "printf '%s\\n' \"$(basename \"$0\")\" \"$@\" >\"$d/args\"\n"
    "for a; do last=$a; done\n"
    "cp -- \"$last\" \"$d/received\"\n";

class PackagedUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(copyTree(packageRoot() + QStringLiteral("/usr"), usr()));
        const QString key = work.file(QStringLiteral("signing.pem"));
        const QString publicKey = work.file(QStringLiteral("signing.pub"));
        ASSERT_EQ(runProcess(kAdmin, {QStringLiteral("keygen"), key, publicKey}).exitCode, 0);
        publicHex = QString::fromLatin1(readAll(publicKey).trimmed());
        const QString serverDb = work.file(QStringLiteral("server.db"));
        test::makeFixtureCatalogue(serverDb);
        // The package's own distribution.ini names the installer.
        const ProcessResult published = runProcess(
            kAdmin,
            {QStringLiteral("publish"), serverDb, site(), QStringLiteral("--installer"), kInstaller,
             QStringLiteral("--version"), kVersion, QStringLiteral("--signing-key"), key,
             QStringLiteral("--package"), packageFile(), QStringLiteral("--distribution"),
             usr() + QStringLiteral("/share/vexo-catalog"), QStringLiteral("--package-signing-key"),
             QStringLiteral(VEXO_PACKAGE_SIGNING_KEY)});
        ASSERT_EQ(published.exitCode, 0) << published.describe().toStdString();
        // The signed answer ends with its validity token.
        check = readAll(site() + QStringLiteral("/vexoapp_check.php")).split(' ');
        ASSERT_EQ(check.size(), 7);
        ASSERT_EQ(check[5].toLongLong(), QFileInfo(packageFile()).size());
        nginx = std::make_unique<itest::Nginx>(
            QString::fromUtf8(readAll(site() + QStringLiteral("/nginx-vexo.conf"))));
        ASSERT_TRUE(nginx->ok()) << nginx->errorLog().toStdString();
        QDir().mkpath(bin());
    }
    void TearDown() override { qputenv("PATH", path); }

    QString usr() const { return scratch.file(QStringLiteral("usr")); }
    QString site() const { return work.file(QStringLiteral("site")); }
    QString bin() const { return work.file(QStringLiteral("stand-ins")); }

    struct Run {
        QStringList captions;
        QStringList texts;
        QString report;  // the update window's lines
        bool programClosed = false;
        QString downloads;
        QString catalogue;
    };
    // One update run of the installed program, whose own version is made older, with `pathDirs`
    // as the whole PATH; every question is answered Yes except the catalogue's.
    Run update(const QString& pathDirs) {
        Run run;
        app::MainWindow::setUpdateEnvironmentHook([&](update::UpdateEnvironment& env) {
            env.pauseMs = 10;
            env.dist.updateBaseUrl = nginx->url(QStringLiteral("/ctlg/"));
            env.dist.installerPublicKey = publicHex;
            env.systemProxy = [] { return QString(); };
            env.localVersion = [] { return QStringLiteral("1.0.0.1"); };
        });
        ui::MessageBox::setHook([&](const ui::MessageBox::Request& r) {
            run.captions << r.caption;
            run.texts << r.text;
            if (r.caption == QLatin1String("Доступно обновление базы данных"))
                return QMessageBox::No;
            return r.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        });
        qputenv("PATH", pathDirs.toUtf8());
        {
            app::Session::Options options;
            options.locations = Locations::forProgram(usr() + QStringLiteral("/bin"));
            EXPECT_TRUE(options.locations->packaged());
            run.downloads = options.locations->downloadDir;
            run.catalogue = options.locations->catalogueFile;
            test::AppWindow form(options);
            form->show();
            QTimer watcher;
            QObject::connect(&watcher, &QTimer::timeout, [&] {
                auto* w = form->findChild<update::UpdateWindow*>();
                if (!w || !w->isVisible())
                    return;
                run.report =
                    w->findChild<QTextBrowser*>(QString::fromLatin1(kUpdateReport))->toPlainText();
                if (w->runFinished())
                    w->close();
            });
            watcher.start(10);
            QTest::mouseClick(form->findChild<QWidget*>(QString::fromLatin1(kMenuUpdateButton)),
                              Qt::LeftButton);
            watcher.stop();
            run.programClosed = QTest::qWaitFor([&] { return !form->isVisible(); }, 3000);
        }
        qputenv("PATH", path);
        ui::MessageBox::clearHook();
        app::MainWindow::setUpdateEnvironmentHook({});
        return run;
    }
    // The application updates recorded in the user's catalogue.
    QStringList applicationRecords(const QString& catalogue) {
        db::Conn conn;
        conn.setDatabase(catalogue);
        conn.connect();
        db::Query q(conn, QStringLiteral("select hash, version from updates where type_id = 2"));
        QStringList records;
        while (q.next())
            records << q.text(0) + u' ' + q.text(1);
        q.reset();
        conn.disconnect();
        return records;
    }

    test::TempDir scratch, work;
    QString publicHex;
    QList<QByteArray> check;
    std::unique_ptr<itest::Nginx> nginx;
    const QByteArray path = qgetenv("PATH");
};

TEST_F(PackagedUpdateTest, TheVerifiedPackageGoesToTheSystemsPackageInstaller) {
    struct Case {
        const char* name;
        QByteArray xdgMime;  // what "xdg-mime query default" prints
        bool pkcon;
        int exitCode;  // of the package installer
        const char* installer;
        QStringList arguments;  // before the package's path
        InstallationOutcome outcome;
    };
    const Case cases[] = {
        {"PackageKit installs it",
         "",
         true,
         0,
         "pkcon",
         {QStringLiteral("install-local"), QStringLiteral("--noninteractive")},
         InstallationOutcome::Succeeded},
        {"PackageKit refuses it",
         "",
         true,
         4,
         "pkcon",
         {QStringLiteral("install-local"), QStringLiteral("--noninteractive")},
         InstallationOutcome::Failed},
        {"the desktop's software installer takes it",
         "org.gnome.Software.desktop",
         true,
         0,
         "xdg-open",
         {},
         InstallationOutcome::Succeeded},
    };
    const QByteArray package = readAll(packageFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(bin()).removeRecursively();
        QDir().mkpath(bin());
        const QByteArray exit = "exit " + QByteArray::number(c.exitCode) + '\n';
        writeScript(bin() + QStringLiteral("/xdg-mime"),
                    c.xdgMime.isEmpty() ? QByteArray() : "echo " + c.xdgMime + '\n');
        writeScript(bin() + QStringLiteral("/xdg-open"), kRecord + exit);
        if (c.pkcon)
            writeScript(bin() + QStringLiteral("/pkcon"),
                        kRecord + "echo 'pkcon: the administrator declined' >&2\n" + exit);
        writeScript(bin() + QStringLiteral("/apt-cache"), "exit 0\n");
        const qsizetype logStart = nginx->accessLog().size();

        const Run run = update(bin() + QStringLiteral(":/usr/bin:/bin"));
        EXPECT_EQ(run.captions, QStringList({QStringLiteral("Доступно обновление приложения"),
                                             QStringLiteral("Сообщение")}));
        EXPECT_TRUE(run.texts.value(0).endsWith(
            QStringLiteral("Размер: ") + QString::number(package.size() / 1048576.0, 'f', 2) +
            QStringLiteral(" Мб")))
            << run.texts.value(0).toStdString();
        EXPECT_TRUE(run.programClosed);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QFile::exists(run.downloads + QStringLiteral("vexosetup.result")); },
            20000));
        const QStringList args =
            QString::fromUtf8(readAll(bin() + QStringLiteral("/args"))).split(u'\n');
        ASSERT_EQ(args.size(), c.arguments.size() + 3) << args.join(u' ').toStdString();
        EXPECT_EQ(args.first(), QString::fromLatin1(c.installer));
        EXPECT_EQ(args.mid(1, c.arguments.size()), c.arguments);
        const QFileInfo handed(args[c.arguments.size() + 1]);
        EXPECT_EQ(handed.absolutePath() + u'/', run.downloads);
        EXPECT_TRUE(handed.fileName().endsWith(QStringLiteral(".deb")));
        EXPECT_EQ(readAll(bin() + QStringLiteral("/received")), package);

        // The package, never the user-level installer.
        const QByteArray log = nginx->accessLog().mid(logStart);
        EXPECT_TRUE(log.contains("GET /ctlg/vexo-catalog.deb?")) << log.toStdString();
        EXPECT_FALSE(log.contains("vexosetup")) << log.toStdString();
        EXPECT_FALSE(QFileInfo::exists(work.file(QStringLiteral("home/.local/lib"))));
        // Recorded with the package's identity (the shipped catalogue has records of its own).
        EXPECT_EQ(applicationRecords(run.catalogue)
                      .count(QString::fromLatin1(check[4]) + u' ' + QString(kVersion).remove(u'.')),
                  1);

        // The next start learns the outcome; a refusal is told with the installer's own words.
        const QString installerLog =
            QString::fromUtf8(readAll(run.downloads + QStringLiteral("vexosetup.log")));
        EXPECT_EQ(takeInstallationOutcome(run.downloads), c.outcome);
        if (c.outcome == InstallationOutcome::Failed) {
            EXPECT_TRUE(installerLog.contains(QStringLiteral("declined")))
                << installerLog.toStdString();
        }
        EXPECT_EQ(QDir(run.downloads)
                      .entryList({QStringLiteral("*.deb"), QStringLiteral(".*.deb")},
                                 QDir::Files | QDir::Hidden),
                  QStringList());
        // Recorded once per run: the next case starts from no record.
        db::Conn conn;
        conn.setDatabase(run.catalogue);
        conn.connect();
        conn.execute(QStringLiteral("delete from updates where hash = '%1'")
                         .arg(QString::fromLatin1(check[4])));
        conn.commit();
        conn.disconnect();
    }
}

// Without any package installer the start fails as an installer's start does: the "Ошибка" box,
// no record, the program keeps running, and the download goes when the update window closes.
TEST_F(PackagedUpdateTest, WithoutAPackageInstallerTheStartFailureIsShown) {
    writeScript(bin() + QStringLiteral("/xdg-mime"), QByteArray());
    const Run run = update(bin());
    EXPECT_EQ(run.captions, QStringList({QStringLiteral("Доступно обновление приложения"),
                                         QStringLiteral("Сообщение"), QStringLiteral("Ошибка")}));
    EXPECT_TRUE(
        run.texts.value(2).startsWith(QStringLiteral("Ошибка при запуске установочного файла")))
        << run.texts.value(2).toStdString();
    EXPECT_FALSE(run.programClosed);
    EXPECT_FALSE(
        applicationRecords(run.catalogue).join(u' ').contains(QString::fromLatin1(check[4])));
    EXPECT_FALSE(QFile::exists(run.downloads + QStringLiteral("vexo-catalog.deb")));
    EXPECT_EQ(takeInstallationOutcome(run.downloads), InstallationOutcome::None);
}

// The maker's repository among the system's sources: apt brings the version to everyone, and
// this run downloads no program.
TEST_F(PackagedUpdateTest, WithTheMakersRepositoryTheSystemsUpdatesBringTheVersion) {
    writeScript(bin() + QStringLiteral("/apt-cache"),
                "cat <<'EOF'\n"
                "vexo-catalog:\n"
                "  Installed: 1.0.0.1-1\n"
                "  Candidate: " +
                    kVersion.toUtf8() +
                    "-1\n"
                    "  Version table:\n"
                    "     " +
                    kVersion.toUtf8() +
                    "-1 500\n"
                    "        500 http://apt.example.org/apt stable/main amd64 Packages\n"
                    " *** 1.0.0.1-1 100\n"
                    "        100 /var/lib/dpkg/status\n"
                    "EOF\n");
    writeScript(bin() + QStringLiteral("/pkcon"), kRecord);
    const Run run = update(bin() + QStringLiteral(":/usr/bin:/bin"));
    EXPECT_FALSE(run.captions.contains(QStringLiteral("Доступно обновление приложения")));
    EXPECT_TRUE(run.report.contains(QStringLiteral("Новая версия программы ") + kVersion +
                                    QStringLiteral(" будет установлена с обновлениями системы")))
        << run.report.toStdString();
    EXPECT_FALSE(run.programClosed);
    EXPECT_FALSE(nginx->accessLog().contains("vexo-catalog.deb"));
    EXPECT_FALSE(QFile::exists(bin() + QStringLiteral("/args")));
    EXPECT_FALSE(
        applicationRecords(run.catalogue).join(u' ').contains(QString::fromLatin1(check[4])));
}

}  // namespace

namespace {

// The system's installer may end well without installing anything (an administrator who
// declined in the desktop's software installer): the outcome counts only the newer program.
TEST(PackagedUpdate, AnInstallationThatLeavesAnOlderProgramCountsAsFailed) {
    test::TempDir bin, downloads;
    writeScript(bin.file(QStringLiteral("pkcon")), "exit 0\n");
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":/usr/bin:/bin");
    struct Case {
        QString version;
        InstallationOutcome outcome;
    };
    const Case cases[] = {{kVersion, InstallationOutcome::Succeeded},
                          {QStringLiteral("99.0.0.1"), InstallationOutcome::Failed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        const QString deb = downloads.file(QStringLiteral("vexo-catalog.deb"));
        test::writeFile(deb, "a package");
        ASSERT_TRUE(startPackageInstaller(deb, c.version));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QFile::exists(downloads.file(QStringLiteral("vexosetup.result"))); },
            20000));
        EXPECT_EQ(takeInstallationOutcome(downloads.path()), c.outcome);
    }
    qputenv("PATH", path);
}

}  // namespace
