// One download per shop: a shop's nginx cache in front of the maker's nginx, a copy of the site in
// a folder made by `vexo-admin mirror` and taken through a file:/// base URL, and check answers
// that are signed with their expiry. All against real nginx on 127.0.0.1 and the real update run.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>
#include <QUrl>
#include <memory>

#include "CatalogueFixture.h"
#include "Mirror.h"
#include "Publisher.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "UpdateEnvironmentFixture.h"
#include "UpdateSite.h"
#include "core/DebugLog.h"
#include "db/CatalogueDatabase.h"
#include "update/CurlTransport.h"
#include "update/InstallerSignature.h"
#include "update/UpdateReporter.h"
#include "update/UpdateRules.h"
#include "update/UpdateRun.h"

using namespace vexo;

namespace {

using Reporter = itest::RecordingReporter;

// Requests for `file` in an nginx access log that were answered with its body.
int fetched(const QByteArray& accessLog, const QString& file) {
    int n = 0;
    for (const QByteArray& line : accessLog.split('\n'))
        if (line.contains("GET /ctlg/" + file.toLatin1()) && line.contains("\" 200 "))
            ++n;
    return n;
}

QMap<QString, QByteArray> filesOf(const QString& dir) {
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            files[it.fileName()] =
                QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
    return files;
}

class ShopSourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::makeFixtureCatalogue(serverDb);
        addProduct(507, "VX-700");
        maker = update::generateInstallerKeyPair();
        publish();
    }
    void addProduct(int id, const char* code) {
        test::execSql(serverDb, QStringLiteral("insert into products values (%1, '%2', '', '', "
                                               "'Новый фильтр', NULL, NULL, NULL, NULL);")
                                    .arg(id)
                                    .arg(QLatin1String(code)));
    }
    // The maker publishes the server's catalogue into the folder its nginx serves.
    void publish(qint64 versionTime = 1718000000) {
        admin::PublishOptions o;
        o.database = serverDb;
        o.outDir = siteDir.path();
        o.packageSigningKeyPem = maker.privatePem;
        o.versionTime = versionTime;
        o.siteUrl = QStringLiteral("http://127.0.0.1/ctlg/");  // only the shop's file needs it
        admin::publish(o);
    }
    QString siteServerBody() const {
        return admin::nginxConfig(siteDir.path(), QStringLiteral("/ctlg/"), false, false);
    }
    // One update run of a fresh catalogue (or the one at `db`) against `baseUrl`.
    QString run(const QString& baseUrl, const QString& db = {}) {
        const QString path = db.isEmpty() ? dir.file(QStringLiteral("run%1.db").arg(++runs)) : db;
        if (!QFile::exists(path))
            test::makeFixtureCatalogue(path);
        DebugLog log;
        db::CatalogueDatabase database;
        database.configure(path, false, {});
        database.open();
        update::UpdateEnvironment env = test::updateEnvironment(database, log, dir.path(), baseUrl);
        env.dist.packagePublicKey = maker.publicHex;
        reporter = Reporter();
        update::CurlTransport transport(env.stallMs);
        update::UpdateRun(env, transport, reporter).run();
        return path;
    }
    // The catalogue's tables as the server has them (the update records aside).
    QString tablesOf(const QString& db) const {
        return test::dumpTables(db).section(QStringLiteral("\nupdates\n"), 0, 0);
    }
    QString serverTables() const { return tablesOf(serverDb); }

    test::TempDir dir;
    test::TempDir serverDir;
    itest::ServerDir siteDir;
    QString serverDb = serverDir.file(QStringLiteral("server.db"));
    update::InstallerKeyPair maker;
    Reporter reporter;
    int runs = 0;
};

// Ten computers of a shop update through the shop's cache: each package comes from the maker
// once, every catalogue ends as the maker's, and a release published in between reaches the next
// run.
TEST_F(ShopSourcesTest, EveryPackageComesFromTheMakerOncePerShop) {
    itest::Nginx makerServer(siteServerBody());
    ASSERT_TRUE(makerServer.ok()) << makerServer.errorLog().toStdString();
    const int shopPort = itest::freePort();
    itest::ServerDir cacheDir;
    const QString shopConf =
        admin::shopCacheConfig(makerServer.url(QStringLiteral("/ctlg/")), QStringLiteral("/ctlg/"),
                               QStringLiteral("127.0.0.1:%1").arg(shopPort), cacheDir.path());
    itest::Nginx shop(QString(), shopConf);
    ASSERT_TRUE(shop.ok()) << shop.errorLog().toStdString();
    const QString shopUrl = QStringLiteral("http://127.0.0.1:%1/ctlg/").arg(shopPort);

    const QString expected = serverTables();
    QString last;
    for (int computer = 1; computer <= 10; ++computer) {
        SCOPED_TRACE(computer);
        last = run(shopUrl);
        EXPECT_TRUE(reporter.messages.isEmpty()) << reporter.messages.join(u'\n').toStdString();
        EXPECT_EQ(tablesOf(last), expected);
    }
    for (const char* package : {"vexodb_v2.gzc", "vexodb_media_v2.gzc"})
        EXPECT_EQ(fetched(makerServer.accessLog(), QString::fromLatin1(package)), 1) << package;

    // A new release: the shop serves it once its cache has looked again (a second). The cache
    // asks "modified since?" with the file's time, which has whole seconds: a release written
    // within the second of the one before would look unchanged (a maker publishes minutes apart).
    QThread::msleep(1100);
    addProduct(508, "VX-800");
    publish(1718086400);
    QThread::msleep(2100);
    run(shopUrl, last);
    EXPECT_TRUE(reporter.messages.isEmpty()) << reporter.messages.join(u'\n').toStdString();
    EXPECT_EQ(tablesOf(last), serverTables());
    EXPECT_NE(tablesOf(last), expected);
    EXPECT_EQ(fetched(makerServer.accessLog(), QStringLiteral("vexodb_v2.gzc")), 2);
    // The pictures did not change: still fetched once.
    EXPECT_EQ(fetched(makerServer.accessLog(), QStringLiteral("vexodb_media_v2.gzc")), 1);
}

// A copy of the site in a folder: made fresh, brought up to date with only the changed package,
// never changed by a tampered package, and taken by the program through file:///; a half-copied
// folder is refused and changes nothing.
TEST_F(ShopSourcesTest, AMirrorInAFolderUpdatesLikeTheSite) {
    itest::Nginx makerServer(siteServerBody());
    ASSERT_TRUE(makerServer.ok()) << makerServer.errorLog().toStdString();
    test::TempDir copy;
    admin::MirrorOptions o;
    o.site = makerServer.url(QStringLiteral("/ctlg/"));
    o.outDir = copy.path();
    o.packagePublicKey = maker.publicHex;
    o.installerName = QStringLiteral("vexosetup_nodb.exe");
    EXPECT_EQ(admin::mirrorSite(o),
              (QStringList{
                  QStringLiteral("vexodb_media_v2.gzc: copied, %1 bytes")
                      .arg(QFileInfo(siteDir.file(QStringLiteral("vexodb_media_v2.gzc"))).size()),
                  QStringLiteral("vexodb_v2.gzc: copied, %1 bytes")
                      .arg(QFileInfo(siteDir.file(QStringLiteral("vexodb_v2.gzc"))).size())}));
    const QString folderUrl = QUrl::fromLocalFile(copy.path() + u'/').toString();
    const QString updated = run(folderUrl);
    EXPECT_TRUE(reporter.messages.isEmpty()) << reporter.messages.join(u'\n').toStdString();
    EXPECT_EQ(tablesOf(updated), serverTables());

    // A new catalogue, the same pictures: only the catalogue travels.
    addProduct(508, "VX-800");
    publish(1718086400);
    const QByteArray before = makerServer.accessLog();
    const QStringList lines = admin::mirrorSite(o);
    EXPECT_TRUE(lines.contains(QStringLiteral("vexodb_media_v2.gzc: unchanged")))
        << lines.join(u'\n').toStdString();
    const QByteArray since = makerServer.accessLog().mid(before.size());
    EXPECT_EQ(fetched(since, QStringLiteral("vexodb_v2.gzc")), 1);
    EXPECT_EQ(fetched(since, QStringLiteral("vexodb_media_v2.gzc")), 0);
    run(folderUrl, updated);
    EXPECT_EQ(tablesOf(updated), serverTables());

    // A package altered on the site: refused, and the copy is as it was.
    const QMap<QString, QByteArray> copied = filesOf(copy.path());
    addProduct(509, "VX-900");  // a change, so that the package is fetched again
    publish(1718172800);
    QFile published(siteDir.file(QStringLiteral("vexodb_v2.gzc")));
    ASSERT_TRUE(published.open(QIODevice::ReadOnly));
    QByteArray package = published.readAll();
    published.close();
    package[package.size() / 2] = char(package[package.size() / 2] ^ 0x01);
    siteDir.write(QStringLiteral("vexodb_v2.gzc"), package);
    try {
        admin::mirrorSite(o);
        ADD_FAILURE() << "a tampered package was copied";
    } catch (const vexo::Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("vexodb_v2.gzc refused")))
            << e.message().toStdString();
    }
    EXPECT_EQ(filesOf(copy.path()), copied);

    // Half a package in the folder (a copy broken off): refused, the catalogue unchanged.
    test::TempDir half;
    for (const QString& name : copied.keys())
        QFile::copy(copy.file(name), half.file(name));
    QFile cut(half.file(QStringLiteral("vexodb_v2.gzc")));
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    cut.close();
    const QString fresh = dir.file(QStringLiteral("fresh.db"));
    test::makeFixtureCatalogue(fresh);
    const QString freshBefore = test::dumpTables(fresh);
    run(QUrl::fromLocalFile(half.path() + u'/').toString(), fresh);
    ASSERT_EQ(reporter.messages.size(), 1);
    EXPECT_TRUE(reporter.messages[0].contains(QStringLiteral("пакет получен не полностью")))
        << reporter.messages[0].toStdString();
    EXPECT_EQ(test::dumpTables(fresh), freshBefore);
    // A folder that is not there (a stick pulled out) is told as a server that cannot be reached.
    run(QUrl::fromLocalFile(dir.file(QStringLiteral("no-such-stick")) + u'/').toString(), fresh);
    ASSERT_EQ(reporter.messages.size(), 1);
    EXPECT_TRUE(reporter.messages[0].startsWith(QStringLiteral("Нет соединения с сервером")))
        << reporter.messages[0].toStdString();
    EXPECT_EQ(test::dumpTables(fresh), freshBefore);
}

}  // namespace
