// Where the program finds and keeps its files: beside itself when portable, in the user's folders
// when installed, with the user's copy of the shipped catalogue kept up to date.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "CatalogueFixture.h"
#include "TestSupport.h"
#include "app/UserCatalogue.h"
#include "core/Locations.h"
#include "db/Conn.h"
#include "settings/Distribution.h"

using namespace vexo;
using namespace vexo::test;

namespace {

const QByteArray kPassword = settings::Distribution::defaults().databasePassword;

void addUpdate(const QString& file, int kind, qint64 verTs) {
    db::Conn c;
    c.setDatabase(file);
    c.connect();
    c.key(kPassword);
    c.execute(QStringLiteral("insert into updates (entry_date, hash, type_id, ver_ts) values "
                             "(CURRENT_TIMESTAMP, 'h', %1, %2)")
                  .arg(kind)
                  .arg(verTs));
    c.commit();
}

class LocationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("XDG_DATA_HOME", root.file(QStringLiteral("home/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", root.file(QStringLiteral("home/config")).toUtf8());
        QDir().mkpath(root.file(QStringLiteral("usr/bin")));
        QDir().mkpath(root.file(QStringLiteral("usr/share/vexo-catalog")));
    }
    QString bin() const { return root.file(QStringLiteral("usr/bin")); }
    QString shipped() const { return root.file(QStringLiteral("usr/share/vexo-catalog/vexo.db")); }
    QString userCopy() const { return root.file(QStringLiteral("home/data/VexoCatalog/vexo.db")); }

    TempDir root;
};

TEST_F(LocationsTest, AFolderWithoutThePackageDataBesideItIsPortable) {
    TempDir portable;
    const Locations l = Locations::forProgram(portable.path());
    EXPECT_FALSE(l.installed());
    EXPECT_EQ(l.catalogueFile, QDir(portable.path()).filePath(QStringLiteral("vexo.db")));
    EXPECT_EQ(l.settingsDir, l.programDir);
    EXPECT_EQ(l.dataDir, l.programDir);
    EXPECT_TRUE(l.catalogueWritable);
    EXPECT_EQ(l.distributionFiles,
              QStringList({QDir(portable.path()).filePath(QStringLiteral("distribution.ini"))}));
}

TEST_F(LocationsTest, AnInstalledProgramKeepsItsFilesInTheUsersFolders) {
    const Locations l = Locations::forProgram(bin());
    ASSERT_TRUE(l.installed());
    EXPECT_EQ(l.catalogueFile, userCopy());
    EXPECT_EQ(l.shippedCatalogue,
              QDir(root.file(QStringLiteral("usr/share/vexo-catalog"))).canonicalPath() +
                  QStringLiteral("/vexo.db"));
    EXPECT_EQ(l.settingsDir, root.file(QStringLiteral("home/config/VexoCatalog/")));
    EXPECT_TRUE(l.catalogueWritable);
    EXPECT_TRUE(l.settingsWritable);
    ASSERT_EQ(l.distributionFiles.size(), 2);
    EXPECT_EQ(l.distributionFiles[0], QStringLiteral("/etc/vexo-catalog/distribution.ini"));
    // Another catalogue file, given on the command line.
    const Locations other = Locations::forProgram(bin(), root.file(QStringLiteral("x/other.db")));
    EXPECT_EQ(other.catalogueFile, root.file(QStringLiteral("x/other.db")));
    EXPECT_TRUE(other.shippedCatalogue.isEmpty());
}

TEST_F(LocationsTest, TheUsersCopyIsMadeOnceAndReplacedOnlyByANewerShippedCatalogue) {
    makeFixtureCatalogue(shipped(), kPassword);
    const Locations l = Locations::forProgram(bin());
    // First start: the copy is made.
    app::prepareUserCatalogue(l, kPassword, nullptr);
    ASSERT_TRUE(QFile::exists(userCopy()));
    EXPECT_EQ(dumpTables(userCopy(), kPassword), dumpTables(shipped(), kPassword));

    // The update run makes the user's copy newer: a newer package of the same age is kept.
    addUpdate(userCopy(), 1, 2000);
    addUpdate(shipped(), 3, 1500);
    const QString updated = dumpTables(userCopy(), kPassword);
    app::prepareUserCatalogue(l, kPassword, nullptr);
    EXPECT_EQ(dumpTables(userCopy(), kPassword), updated);

    // The package brings a newer catalogue than the copy has: the copy is replaced.
    addUpdate(shipped(), 1, 3000);
    addUpdate(shipped(), 3, 3000);
    app::prepareUserCatalogue(l, kPassword, nullptr);
    EXPECT_EQ(dumpTables(userCopy(), kPassword), dumpTables(shipped(), kPassword));
    EXPECT_EQ(app::compareCatalogues(shipped(), userCopy(), kPassword), 0);
}

TEST_F(LocationsTest, AnUnreadableShippedCatalogueNeverReplacesTheUsersCopy) {
    makeFixtureCatalogue(shipped(), kPassword);
    const Locations l = Locations::forProgram(bin());
    app::prepareUserCatalogue(l, kPassword, nullptr);
    const QString before = dumpTables(userCopy(), kPassword);
    writeFile(shipped(), QByteArray(8192, 'x'));
    app::prepareUserCatalogue(l, kPassword, nullptr);
    EXPECT_EQ(dumpTables(userCopy(), kPassword), before);
}

}  // namespace
