// Where the program finds and keeps its files: beside itself when portable, in the user's folders
// when installed, with the user's copy of the shipped catalogue kept up to date.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

void addUpdate(const QString& file, int kind, qint64 verTs,
               const QByteArray& password = kPassword) {
    db::Conn c;
    c.setDatabase(file);
    c.connect();
    if (!password.isEmpty())
        c.key(password);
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

bool hasJournalFiles(const QString& file) {
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        if (QFileInfo::exists(file + QLatin1String(suffix)))
            return true;
    }
    return false;
}

struct KilledWriterCase {
    const char* name;
    QByteArray password;
    bool newerShipped;
};

class KilledWriterTest : public LocationsTest,
                         public ::testing::WithParamInterface<KilledWriterCase> {};

// A writer killed in the middle of an import, its changed pages already in the file, leaves a hot
// journal. The next start rolls it back and keeps every row of the copy; with a newer shipped
// catalogue waiting, the rolled-back copy becomes the backup and its journal is never played into
// the new copy.
TEST_P(KilledWriterTest, TheNextStartLosesNothing) {
    const QByteArray password = GetParam().password;
    makeFixtureCatalogue(shipped(), password);
    const Locations l = Locations::forProgram(bin());
    app::prepareUserCatalogue(l, kPassword, nullptr);
    addUpdate(userCopy(), 1, 2000, password);  // an update run made the copy newer
    const QString before = dumpTables(userCopy(), password);
    if (GetParam().newerShipped)
        addUpdate(shipped(), 1, 3000, password);

    ASSERT_TRUE(killWriterMidTransaction(userCopy(), password, importLikeWrite()));
    app::prepareUserCatalogue(l, kPassword, nullptr);

    EXPECT_EQ(integrityCheck(userCopy(), password), QStringLiteral("ok"));
    EXPECT_FALSE(hasJournalFiles(userCopy()));
    const QString backup = app::catalogueBackupFile(userCopy());
    if (GetParam().newerShipped) {
        EXPECT_EQ(dumpTables(userCopy(), password), dumpTables(shipped(), password));
        EXPECT_EQ(dumpTables(backup, password), before);
        EXPECT_EQ(integrityCheck(backup, password), QStringLiteral("ok"));
    } else {
        EXPECT_EQ(dumpTables(userCopy(), password), before);
        EXPECT_FALSE(QFileInfo::exists(backup));
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogues, KilledWriterTest,
                         ::testing::Values(KilledWriterCase{"Plain", {}, false},
                                           KilledWriterCase{"PlainNewerShipped", {}, true},
                                           KilledWriterCase{"Encrypted", kPassword, false},
                                           KilledWriterCase{"EncryptedNewerShipped", kPassword,
                                                            true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a copy that is not a catalogue is replaced; it is kept, with its journal, as the backup.
TEST_F(LocationsTest, ACopyThatIsNotACatalogueIsReplacedAndKeptAsTheBackup) {
    makeFixtureCatalogue(shipped(), kPassword);
    const Locations l = Locations::forProgram(bin());
    const QString backup = app::catalogueBackupFile(userCopy());
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    for (const Case& c : {Case{"garbage", QByteArray(8192, 'x')}, Case{"empty", QByteArray()},
                          Case{"a database of something else", QByteArray()}}) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(QFileInfo(userCopy()).path());
        if (QByteArrayView(c.name) == "a database of something else") {
            QFile::remove(userCopy());
            db::Conn other;
            other.setDatabase(userCopy());
            other.setCreateIfMissing(true);
            other.connect();
            other.execute(QStringLiteral("create table notes (x)"));
            other.commit();
        } else {
            writeFile(userCopy(), c.bytes);
        }
        const QByteArray old = [&] {
            QFile f(userCopy());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        app::prepareUserCatalogue(l, kPassword, nullptr);
        EXPECT_EQ(dumpTables(userCopy(), kPassword), dumpTables(shipped(), kPassword));
        EXPECT_FALSE(hasJournalFiles(userCopy()));
        QFile kept(backup);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), old);
    }
}

// A journal whose copy is gone (a start that died while moving them aside) belongs to the backup,
// never to the new copy that takes the name.
TEST_F(LocationsTest, AJournalLeftWithoutItsCopyIsNeverPlayedIntoTheNewCopy) {
    makeFixtureCatalogue(shipped());
    const Locations l = Locations::forProgram(bin());
    app::prepareUserCatalogue(l, kPassword, nullptr);
    ASSERT_TRUE(killWriterMidTransaction(userCopy(), {}, importLikeWrite()));
    const QString backup = app::catalogueBackupFile(userCopy());
    ASSERT_TRUE(QFile::rename(userCopy(), backup));

    app::prepareUserCatalogue(l, kPassword, nullptr);
    EXPECT_FALSE(hasJournalFiles(userCopy()));
    EXPECT_EQ(integrityCheck(userCopy()), QStringLiteral("ok"));
    EXPECT_EQ(dumpTables(userCopy()), dumpTables(shipped()));
    // The backup and its journal are together again: opened, it rolls back to the copy it was.
    EXPECT_TRUE(QFileInfo::exists(backup + QStringLiteral("-journal")));
}

// A copy that cannot be read just now (another program holds it locked, or it cannot be opened)
// says nothing about its data: it is kept as it is.
TEST_F(LocationsTest, ACopyThatCannotBeReadNowIsKept) {
    makeFixtureCatalogue(shipped(), kPassword);
    const Locations l = Locations::forProgram(bin());
    app::prepareUserCatalogue(l, kPassword, nullptr);
    addUpdate(shipped(), 1, 3000);  // the shipped one is newer: only a judged copy is replaced
    const QString before = dumpTables(userCopy(), kPassword);
    {
        db::Conn writer;
        writer.setDatabase(userCopy());
        writer.setAutoCommit(true);
        writer.connect();
        writer.key(kPassword);
        writer.execute(QStringLiteral("begin exclusive"));
        app::prepareUserCatalogue(l, kPassword, nullptr);
        writer.execute(QStringLiteral("rollback"));
    }
    EXPECT_EQ(dumpTables(userCopy(), kPassword), before);
    EXPECT_FALSE(QFileInfo::exists(app::catalogueBackupFile(userCopy())));

    // A folder where the copy should be cannot be opened as a file at all.
    TempDir other;
    const QString folder = other.file(QStringLiteral("data/VexoCatalog/vexo.db"));
    QDir().mkpath(folder);
    qputenv("XDG_DATA_HOME", other.file(QStringLiteral("data")).toUtf8());
    app::prepareUserCatalogue(Locations::forProgram(bin()), kPassword, nullptr);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo::exists(app::catalogueBackupFile(folder)));
}

}  // namespace
