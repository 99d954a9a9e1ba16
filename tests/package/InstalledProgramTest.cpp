// The program as the package installs it: each user gets a copy of the shipped catalogue, an
// update run changes that copy and never the package's, and the package's newer catalogue
// replaces an older copy but never a newer one. And a portable copy on read-only media.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "CatalogueFixture.h"
#include "DesignNames.h"
#include "PackageSupport.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "UpdateSite.h"
#include "app/MainWindow.h"
#include "app/Session.h"
#include "core/Locations.h"
#include "settings/Distribution.h"
#include "update/InstallerSignature.h"
#include "update/UpdateEnvironment.h"

using namespace vexo;
using namespace vexo::ptest;
using namespace vexo::test::names;

namespace {

// The private key whose public key the package's distribution.ini carries, when the build made
// it; empty when the build was given the maker's public key.
QByteArray buildPackageSigningKey() {
    QFile f(QStringLiteral(VEXO_PACKAGE_SIGNING_KEY));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A private copy of the unpacked package, which a test may change.
class InstalledProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(copyTree(packageRoot() + QStringLiteral("/usr"), usr())); }
    QString usr() const { return scratch.file(QStringLiteral("usr")); }
    QString program() const { return usr() + QStringLiteral("/bin/VexoCatalog"); }
    QString shipped() const { return usr() + QStringLiteral("/share/vexo-catalog/vexo.db"); }
    QString userCopy() const {
        return home.file(QStringLiteral(".local/share/VexoCatalog/vexo.db"));
    }
    ProcessResult start() {
        return startAndClose(program(), userEnvironment(home.path(), tmp.path()));
    }

    test::TempDir scratch;
    test::TempDir home;
    test::TempDir tmp;
};

TEST_F(InstalledProgramTest, FirstStartCopiesTheCatalogueForTheUserAndShowsTheWindow) {
    const QByteArray before = sha256Of(shipped());
    const ProcessResult r = start();
    ASSERT_TRUE(showedItsWindow(r)) << r.describe().toStdString();
    EXPECT_EQ(test::dumpTables(userCopy()), test::dumpTables(shipped()));
    EXPECT_EQ(sha256Of(shipped()), before);
    // Settings go to the user's configuration folder, nothing beside the program.
    EXPECT_TRUE(QFileInfo(home.file(QStringLiteral(".config/VexoCatalog"))).isDir());
    EXPECT_EQ(QDir(usr() + QStringLiteral("/bin")).entryList(QDir::Files, QDir::Name).size(), 2);
}

TEST_F(InstalledProgramTest, ANewerShippedCatalogueReplacesTheCopyAndANewerCopyIsKept) {
    ASSERT_TRUE(showedItsWindow(start()));
    // The package is upgraded with a newer catalogue.
    addUpdateRecord(shipped(), 1, 4000000000);
    const ProcessResult second = start();
    ASSERT_TRUE(showedItsWindow(second)) << second.describe().toStdString();
    EXPECT_EQ(test::dumpTables(userCopy()), test::dumpTables(shipped()));

    // An update run made the user's copy newer than what the package ships.
    addUpdateRecord(userCopy(), 3, 4100000000);
    const QString updated = test::dumpTables(userCopy());
    const ProcessResult third = start();
    ASSERT_TRUE(showedItsWindow(third)) << third.describe().toStdString();
    EXPECT_EQ(test::dumpTables(userCopy()), updated);
    EXPECT_NE(updated, test::dumpTables(shipped()));
}

// The program killed in the middle of an update's import, its changed pages already in the
// user's copy, loses nothing: the next start rolls the copy back to what it was before.
TEST_F(InstalledProgramTest, AnImportKilledMidwayLosesNothingAtTheNextStart) {
    ASSERT_TRUE(showedItsWindow(start()));
    addUpdateRecord(userCopy(), 3, 4100000000);  // an update run made the copy newer
    const QString before = test::dumpTables(userCopy());
    ASSERT_TRUE(test::killWriterMidTransaction(userCopy(), {}, test::importLikeWrite()));

    const ProcessResult r = start();
    ASSERT_TRUE(showedItsWindow(r)) << r.describe().toStdString();
    EXPECT_EQ(test::integrityCheck(userCopy()), QStringLiteral("ok"));
    EXPECT_EQ(test::dumpTables(userCopy()), before);
    EXPECT_FALSE(QFileInfo::exists(userCopy() + QStringLiteral("-journal")));
}

// The same with a newer catalogue in the package: the rolled-back copy is kept as the backup the
// log names, and the package's catalogue replaces it whole, with nothing of the old journal.
TEST_F(InstalledProgramTest, AnImportKilledMidwayWithANewerPackageKeepsTheCopyAsTheBackup) {
    ASSERT_TRUE(showedItsWindow(start()));
    const QString before = test::dumpTables(userCopy());
    addUpdateRecord(shipped(), 1, 4000000000);
    ASSERT_TRUE(test::killWriterMidTransaction(userCopy(), {}, test::importLikeWrite()));

    QProcessEnvironment env = userEnvironment(home.path(), tmp.path());
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vexo.log.info=true"));
    const ProcessResult r = startAndClose(program(), env);
    ASSERT_TRUE(showedItsWindow(r)) << r.describe().toStdString();
    const QString backup = userCopy() + QStringLiteral(".bak");
    EXPECT_EQ(test::integrityCheck(userCopy()), QStringLiteral("ok"));
    EXPECT_EQ(test::dumpTables(userCopy()), test::dumpTables(shipped()));
    EXPECT_FALSE(QFileInfo::exists(userCopy() + QStringLiteral("-journal")));
    EXPECT_EQ(test::integrityCheck(backup), QStringLiteral("ok"));
    EXPECT_EQ(test::dumpTables(backup), before);
    EXPECT_TRUE(r.err.contains(backup.toUtf8())) << r.err.toStdString();
}

// The real main window of the installed layout (as the installed program builds it) runs an
// update against nginx on 127.0.0.1.
TEST_F(InstalledProgramTest, AnUpdateRunUpdatesTheUsersCopyAndLeavesTheShippedOneAlone) {
    test::TempDir server;
    const QString serverDb = server.file(QStringLiteral("server.db"));
    test::makeFixtureCatalogue(serverDb);
    itest::UpdateSite site;
    site.putApplicationCheck(QStringLiteral(VEXO_VERSION));
    // The installed program verifies packages: the site is signed with the build's key, or,
    // without one, with a key of the test's own that the program is then given.
    QByteArray signingKey = buildPackageSigningKey();
    QString ownPublicKey;
    if (signingKey.isEmpty()) {
        const update::InstallerKeyPair pair = update::generateInstallerKeyPair();
        signingKey = pair.privatePem;
        ownPublicKey = pair.publicHex;
    }
    site.setSigningKey(signingKey);
    site.publish(serverDb, 1718000000);
    itest::Nginx nginx(site.nginxServerBody());
    ASSERT_TRUE(nginx.ok()) << nginx.errorLog().toStdString();

    const QByteArray shippedBefore = sha256Of(shipped());
    const QDateTime shippedTime = QFileInfo(shipped()).lastModified();
    QString packageKey;
    app::MainWindow::setUpdateEnvironmentHook([&](update::UpdateEnvironment& env) {
        env.pauseMs = 10;
        env.dist.updateBaseUrl = nginx.url(QStringLiteral("/ctlg/"));
        env.systemProxy = [] { return QString(); };
        if (!ownPublicKey.isEmpty())
            env.dist.packagePublicKey = ownPublicKey;
        packageKey = env.dist.packagePublicKey;
    });
    QString catalogue;
    {
        app::Session::Options options;
        options.locations = Locations::forProgram(usr() + QStringLiteral("/bin"));
        ASSERT_TRUE(options.locations->installed());
        catalogue = options.locations->catalogueFile;
        app::Session session(options);
        app::MainWindow form(session);
        form.show();
        ASSERT_TRUE(form.findChild<QWidget*>(QString::fromLatin1(kMenuUpdateButton))->isVisible());
        EXPECT_TRUE(runUpdate(form));
    }
    app::MainWindow::setUpdateEnvironmentHook({});
    EXPECT_FALSE(packageKey.isEmpty());

    // The catalogue tables (everything the dump lists before "updates") are the server's now,
    // and the update is recorded.
    const QString tables = test::dumpTables(catalogue);
    const QString kUpdates = QStringLiteral("\nupdates\n");
    EXPECT_EQ(tables.section(kUpdates, 0, 0), test::dumpTables(serverDb).section(kUpdates, 0, 0));
    EXPECT_TRUE(tables.section(kUpdates, 1).contains(QString::fromLatin1(site.catalogueHash())));
    EXPECT_TRUE(tables.section(kUpdates, 1).contains(QString::fromLatin1(site.mediaHash())));
    EXPECT_EQ(sha256Of(shipped()), shippedBefore);
    EXPECT_EQ(QFileInfo(shipped()).lastModified(), shippedTime);
}

// A portable copy on read-only media (a CD, a write-protected share): the program beside its
// catalogue in a folder nobody may write. A root test runner writes everywhere, so the program
// then runs as "nobody".
TEST(PortableProgram, AReadOnlyFolderOpensItsCatalogueReadOnly) {
    test::TempDir base;
    const QString media = base.file(QStringLiteral("media"));
    const QString home = base.file(QStringLiteral("home"));
    QDir().mkpath(media);
    QDir().mkpath(home);
    ASSERT_TRUE(QFile::copy(inRoot(QStringLiteral("usr/bin/VexoCatalog")),
                            media + QStringLiteral("/VexoCatalog")));
    ASSERT_TRUE(QFile::copy(inRoot(QStringLiteral("usr/share/vexo-catalog/vexo.db")),
                            media + QStringLiteral("/vexo.db")));
    const QByteArray before = sha256Of(media + QStringLiteral("/vexo.db"));
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther |
                          QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const auto open = readOnly | QFileDevice::WriteOwner;
    QFile::setPermissions(base.path(), readOnly);
    QFile::setPermissions(media + QStringLiteral("/vexo.db"),
                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QFile::setPermissions(media, readOnly);
    QFile::setPermissions(home, open | QFileDevice::WriteGroup | QFileDevice::WriteOther);

    QString program = media + QStringLiteral("/VexoCatalog");
    QStringList args = {QStringLiteral("--report-first-frame"),
                        QStringLiteral("--close-after-first-frame")};
    if (::geteuid() == 0) {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty());
        args = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                           QStringLiteral("--clear-groups"), program} +
               args;
        program = QStringLiteral("setpriv");
    }
    QProcessEnvironment env = userEnvironment(home, home);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vexo.log.info=true"));
    const ProcessResult r = runProcess(program, args, env);
    QFile::setPermissions(base.path(), open);
    QFile::setPermissions(media, open);

    EXPECT_TRUE(showedItsWindow(r)) << r.describe().toStdString();
    EXPECT_TRUE(r.err.contains("Layout=portable")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Catalogue=" + media.toUtf8() + "/vexo.db (read-only)"))
        << r.err.toStdString();
    EXPECT_EQ(sha256Of(media + QStringLiteral("/vexo.db")), before);
    EXPECT_EQ(QDir(media).entryList(QDir::Files | QDir::Hidden).size(), 2);  // nothing written
}

}  // namespace
