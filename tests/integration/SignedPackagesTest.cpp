// Signed catalogue and media packages against nginx on 127.0.0.1: with a package public key (the
// build's own unless distribution.ini names another) the update run takes only what the maker
// signed (the kind, version time, size and bytes), and nothing older than what it has; everything
// else leaves the catalogue file as it was, and an announcement that cannot be the maker's is
// refused before anything is downloaded. Only PackagePublicKey=none takes unsigned packages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <functional>
#include <memory>

#include "CatalogueFixture.h"
#include "Publisher.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "UpdateEnvironmentFixture.h"
#include "UpdateSite.h"
#include "core/DebugLog.h"
#include "db/CatalogueDatabase.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "update/CheckAnswer.h"
#include "update/CurlTransport.h"
#include "update/InstallerSignature.h"
#include "update/UpdateRules.h"
#include "update/UpdateRun.h"

using namespace vexo;
using update::PackageKind;

namespace {

const qint64 kVerTs = 1718000000;
const qint64 kOlderVerTs = kVerTs - 86400;
const QString kCatalogue = QStringLiteral("vexodb_v2.gzc");
const QString kCatalogueCheck = QStringLiteral("vexodb_check_v2.php");
const QString kMedia = QStringLiteral("vexodb_media_v2.gzc");
const QString kMediaCheck = QStringLiteral("vexodb_media_check_v2.php");
const QString kVerifyTitle = QStringLiteral("THTTPThread::VerifyPackage ");

using Reporter = itest::RecordingReporter;

QByteArray sha256Of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()
               : QByteArray();
}

class SignedPackagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::makeFixtureCatalogue(dbPath);
        // The server's catalogue: one new product and one new picture.
        test::makeFixtureCatalogue(serverDb);
        test::execSql(serverDb,
                      QStringLiteral("insert into products values (507, 'VX-700', '', '', "
                                     "'Новый фильтр', NULL, NULL, NULL, NULL);"
                                     "insert into prod_conf_group values (9, 507, 20, 1001, '');"
                                     "insert into images values (9901, x'FFD8FFE000104A46');"));
        maker = update::generateInstallerKeyPair();
        site.putApplicationCheck();
    }

    // One update run against the site as it stands now; `publicKey` goes into the distribution,
    // and the downloads go to `downloadDir` when one is given.
    void run(const QString& publicKey, const QString& downloadDir = {}) {
        log = std::make_unique<DebugLog>();
        itest::Nginx nginx(site.nginxServerBody());
        ASSERT_TRUE(nginx.ok()) << nginx.errorLog().toStdString();
        db::CatalogueDatabase database;
        database.configure(dbPath, false, {});
        database.open();
        update::UpdateEnvironment env = test::updateEnvironment(
            database, *log, dir.path(), nginx.url(QStringLiteral("/ctlg/")));
        env.dist.packagePublicKey = publicKey;
        if (!downloadDir.isEmpty())
            env.downloadDir = downloadDir + u'/';
        reporter = Reporter();
        update::CurlTransport transport(env.stallMs);
        update::UpdateRun(env, transport, reporter).run();
        accessLog = nginx.accessLog();
    }
    bool downloaded(const QString& package) const {
        return accessLog.contains("GET /ctlg/" + package.toLatin1());
    }
    void freshCatalogue() {
        QFile::remove(dbPath);
        test::makeFixtureCatalogue(dbPath);
    }
    QStringList verifyLog() const {
        QStringList r;
        for (const auto& e : log->entries())
            if (e.title + u' ' == kVerifyTitle)
                r << e.description;
        return r;
    }
    // The catalogue tables as the server has them, and the records of the packages taken.
    void expectServerData(const QString& tag) {
        const QString kUpdates = QStringLiteral("\nupdates\n");
        const QString local = test::dumpTables(dbPath);
        EXPECT_EQ(local.section(kUpdates, 0, 0), test::dumpTables(serverDb).section(kUpdates, 0, 0))
            << tag.toStdString();
        const QString records = local.section(kUpdates, 1);
        EXPECT_TRUE(records.contains(QString::fromLatin1(site.catalogueHash())))
            << tag.toStdString();
        EXPECT_TRUE(records.contains(QString::fromLatin1(site.mediaHash()))) << tag.toStdString();
    }

    test::TempDir dir;
    test::TempDir serverDir;
    QString dbPath = dir.file(QStringLiteral("vexo.db"));
    QString serverDb = serverDir.file(QStringLiteral("server.db"));
    update::InstallerKeyPair maker;
    itest::UpdateSite site;
    std::unique_ptr<DebugLog> log;  // of the last run
    QByteArray accessLog;           // of the last run's server
    Reporter reporter;
};

TEST_F(SignedPackagesTest, SignedPackagesVerifyAndImportPlainAndEnciphered) {
    for (const bool encrypt : {false, true}) {
        const QString tag = encrypt ? QStringLiteral("enciphered") : QStringLiteral("plain");
        freshCatalogue();
        site.setSigningKey(maker.privatePem);
        site.publish(serverDb, kVerTs + (encrypt ? 1 : 0), encrypt);
        ASSERT_EQ(site.catalogueHash().size(), 128);  // token 1 is a signature now
        run(maker.publicHex);
        EXPECT_TRUE(reporter.messages.isEmpty()) << reporter.messages.join(u'\n').toStdString();
        expectServerData(tag);
        const QByteArray catalogue = site.body(kCatalogue), media = site.body(kMedia);
        EXPECT_EQ(verifyLog(), (QStringList{QStringLiteral("media: verified, VerTs=%1, Size=%2")
                                                .arg(kVerTs + (encrypt ? 1 : 0))
                                                .arg(media.size()),
                                            QStringLiteral("catalogue: verified, VerTs=%1, Size=%2")
                                                .arg(kVerTs + (encrypt ? 1 : 0))
                                                .arg(catalogue.size())}))
            << tag.toStdString();
    }
}

// A person on the path changes what the maker published; the run refuses it before anything is
// decoded, and the catalogue file, its update records included, stays byte for byte as it was.
struct Tampering {
    const char* name;
    std::function<void(itest::UpdateSite& site, const update::InstallerKeyPair& maker)> change;
    const char* userReason;
    const char* logLine;
};

QByteArray tokenOne(const QByteArray& check) {
    return check.split(' ').value(0);
}

const Tampering kTamperings[] = {
    {"one byte flipped",
     [](itest::UpdateSite& s, const update::InstallerKeyPair&) {
         QByteArray b = s.body(kCatalogue);
         b[b.size() / 2] = char(b[b.size() / 2] ^ 0x01);
         s.put(kCatalogue, b);
     },
     "подпись не соответствует пакету",
     "catalogue: refused, the signature does not match the package"},
    {"cut short",
     [](itest::UpdateSite& s, const update::InstallerKeyPair&) {
         s.put(kCatalogue, s.body(kCatalogue).chopped(1));
     },
     "пакет получен не полностью",
     "catalogue: refused, the package is shorter than its check announces"},
    {"larger than announced",
     [](itest::UpdateSite& s, const update::InstallerKeyPair&) {
         s.put(kCatalogue, s.body(kCatalogue) + QByteArray(4096, 'x'));
     },
     "пакет больше объявленного размера",
     "catalogue: refused, the package is larger than its check announces"},
    {"token 1 of another package",
     [](itest::UpdateSite& s, const update::InstallerKeyPair& maker) {
         // The maker's genuine signature of another catalogue package of the same size.
         QByteArray other = s.body(kCatalogue);
         other[10] = char(other[10] ^ 0x40);
         const QByteArray check = s.body(kCatalogueCheck);
         s.put(kCatalogueCheck,
               itest::packageIdentity(PackageKind::Catalogue, other, kVerTs, maker.privatePem) +
                   check.mid(tokenOne(check).size()));
     },
     "подпись не соответствует пакету",
     "catalogue: refused, the signature does not match the package"},
    {"signed for the other kind",
     [](itest::UpdateSite& s, const update::InstallerKeyPair&) {
         // The media package and its check answer served as the catalogue's.
         s.put(kCatalogue, s.body(kMedia));
         s.put(kCatalogueCheck, s.body(kMediaCheck));
     },
     "подпись сделана для пакета другого вида",
     "catalogue: refused, the signature was made for the other kind of package"},
    {"signed with another key",
     [](itest::UpdateSite& s, const update::InstallerKeyPair&) {
         const update::InstallerKeyPair stranger = update::generateInstallerKeyPair();
         const QByteArray check = s.body(kCatalogueCheck);
         s.put(kCatalogueCheck, itest::packageIdentity(PackageKind::Catalogue, s.body(kCatalogue),
                                                       kVerTs, stranger.privatePem) +
                                    check.mid(tokenOne(check).size()));
     },
     "подпись не соответствует пакету",
     "catalogue: refused, the signature does not match the package"},
    {"not signed",
     [](itest::UpdateSite& s, const update::InstallerKeyPair&) {
         const QByteArray check = s.body(kCatalogueCheck);
         s.put(kCatalogueCheck,
               itest::packageHash(s.body(kCatalogue)) + check.mid(tokenOne(check).size()));
     },
     "сервер не прислал подпись пакета",
     "catalogue: refused, the check answer carries no signature"},
    {"media byte flipped",
     [](itest::UpdateSite& s, const update::InstallerKeyPair&) {
         QByteArray b = s.body(kMedia);
         b[b.size() - 9] = char(b[b.size() - 9] ^ 0x80);
         s.put(kMedia, b);
     },
     "подпись не соответствует пакету", "media: refused, the signature does not match the package"},
};

TEST_F(SignedPackagesTest, AlteredPackagesLeaveTheCatalogueFileAsItWas) {
    const QString supportSentence =
        QStringLiteral("\nПросим сообщить об ошибке по электронной почте %1")
            .arg(settings::Distribution::defaults().supportEmail);
    site.setSigningKey(maker.privatePem);
    for (const Tampering& t : kTamperings) {
        SCOPED_TRACE(t.name);
        freshCatalogue();
        site.publish(serverDb, kVerTs);
        t.change(site, maker);
        const QString before = test::dumpTables(dbPath);
        const QByteArray fileBefore = sha256Of(dbPath);
        run(maker.publicHex);
        EXPECT_EQ(test::dumpTables(dbPath), before);
        EXPECT_EQ(sha256Of(dbPath), fileBefore);
        const bool media = QByteArray(t.logLine).startsWith("media");
        const QString refused =
            QStringLiteral("Пакет обновления %1 отклонён: %2. База данных не изменена.")
                .arg(media ? QStringLiteral("изображений") : QStringLiteral("каталога"),
                     QString::fromUtf8(t.userReason));
        EXPECT_EQ(reporter.messages,
                  QStringList{QStringLiteral("Ошибка данных|") + refused + supportSentence});
        // The window's report keeps the refusal once the box has gone.
        EXPECT_TRUE(reporter.infos.contains(refused.toHtmlEscaped()))
            << reporter.infos.join(u'\n').toStdString();
        EXPECT_TRUE(verifyLog().contains(QString::fromUtf8(t.logLine)))
            << verifyLog().join(u'\n').toStdString();
        // What the announcement alone condemns is never fetched.
        if (QByteArray(t.name) == "not signed") {
            EXPECT_FALSE(downloaded(kCatalogue)) << accessLog.toStdString();
        }
    }
}

// An announced size beyond any package is refused before the download; so is the announcement of
// an unsigned package, above.
TEST_F(SignedPackagesTest, AnImpossibleSizeIsRefusedBeforeTheDownload) {
    site.setSigningKey(maker.privatePem);
    site.publish(serverDb, kVerTs);
    const QByteArray check = site.body(kMediaCheck);
    const QList<QByteArray> tokens = check.split(' ');
    site.put(kMediaCheck, tokens[0] + ' ' + tokens[1] + " 2147483647");
    const QString before = test::dumpTables(dbPath);
    run(maker.publicHex);
    EXPECT_EQ(test::dumpTables(dbPath), before);
    EXPECT_FALSE(downloaded(kMedia)) << accessLog.toStdString();
    EXPECT_FALSE(downloaded(kCatalogue)) << accessLog.toStdString();
    ASSERT_EQ(reporter.messages.size(), 1);
    EXPECT_TRUE(reporter.messages[0].startsWith(
        QStringLiteral("Ошибка данных|Пакет обновления изображений отклонён: объявленный размер "
                       "пакета больше допустимого.")))
        << reporter.messages[0].toStdString();
}

// The maker's genuine older packages, replayed after the newer ones went in, would undo the
// maker's corrections: refused, and the file stays as the newer ones left it.
TEST_F(SignedPackagesTest, AnOlderSignedPackageReplayedIsRefused) {
    site.setSigningKey(maker.privatePem);
    site.publish(serverDb, kOlderVerTs);
    const QMap<QString, QByteArray> older = {{kCatalogue, site.body(kCatalogue)},
                                             {kCatalogueCheck, site.body(kCatalogueCheck)},
                                             {kMedia, site.body(kMedia)},
                                             {kMediaCheck, site.body(kMediaCheck)}};
    test::execSql(serverDb, QStringLiteral("update products set name = 'VX-701' where id = 507"));
    site.publish(serverDb, kVerTs);
    run(maker.publicHex);
    ASSERT_TRUE(reporter.messages.isEmpty()) << reporter.messages.join(u'\n').toStdString();
    expectServerData(QStringLiteral("newer"));

    for (auto it = older.cbegin(); it != older.cend(); ++it)
        site.put(it.key(), it.value());
    const QString before = test::dumpTables(dbPath);
    const QByteArray fileBefore = sha256Of(dbPath);
    run(maker.publicHex);
    EXPECT_EQ(test::dumpTables(dbPath), before);
    EXPECT_EQ(sha256Of(dbPath), fileBefore);
    ASSERT_EQ(reporter.messages.size(), 1);
    EXPECT_TRUE(reporter.messages[0].startsWith(
        QStringLiteral("Ошибка данных|Пакет обновления изображений отклонён: сервер предлагает "
                       "версию старее уже установленной.")))
        << reporter.messages[0].toStdString();
    EXPECT_EQ(verifyLog(), QStringList{QStringLiteral("media: refused, version time %1 is older "
                                                      "than the newest recorded %2")
                                           .arg(kOlderVerTs)
                                           .arg(kVerTs)});
}

// The build's own key is built in: a distribution.ini that names no key (an older template, or
// none at all) takes the maker's signed packages and refuses unsigned ones. Only the explicit
// PackagePublicKey=none takes unsigned packages, signed ones alike, and says so at every run.
TEST_F(SignedPackagesTest, SignedByDefaultUnsignedOnlyWithTheExplicitNone) {
    const QString builtIn = settings::Distribution::defaults().packagePublicKey;
    const struct {
        const char* name;
        QString key;            // PackagePublicKey of the run
        QByteArray signingKey;  // the site's; empty: unsigned
        bool taken;
    } cases[] = {
        {"built-in key, the build's signed site", builtIn, itest::buildSigningKey(), true},
        {"built-in key, an unsigned site", builtIn, {}, false},
        {"none, an unsigned site", QStringLiteral("none"), {}, true},
        {"none, a signed site", QStringLiteral("none"), maker.privatePem, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshCatalogue();
        site.setSigningKey(c.signingKey);
        site.publish(serverDb, kVerTs);
        const QString before = test::dumpTables(dbPath);
        run(c.key);
        if (c.taken) {
            EXPECT_TRUE(reporter.messages.isEmpty()) << reporter.messages.join(u'\n').toStdString();
            expectServerData(QString::fromLatin1(c.name));
        } else {
            EXPECT_EQ(test::dumpTables(dbPath), before);
            EXPECT_EQ(reporter.messages.size(), 1);
        }
        if (c.key == QLatin1String("none")) {
            EXPECT_EQ(verifyLog(),
                      (QStringList{QStringLiteral("PackagePublicKey=none: catalogue and media "
                                                  "packages are taken unsigned"),
                                   QStringLiteral("media: taken unsigned, PackagePublicKey=none"),
                                   QStringLiteral("catalogue: taken unsigned, "
                                                  "PackagePublicKey=none")}));
        }
    }
}

// A check answer counts only while it is signed and current: one past its expiry, one whose
// expiry was moved, and one without its validity token are each refused with a message that
// says why, and nothing is written. So is the program check's.
TEST_F(SignedPackagesTest, AnAnswerExpiredAlteredOrUnsignedIsRefused) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 published = now - 40 * 86400, expired = now - 10 * 86400;
    auto day = [](qint64 t) {
        return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("dd.MM.yyyy"));
    };
    const QString outOfDate =
        QStringLiteral(
            "Источник обновлений устарел: его данные опубликованы %1 и действительны "
            "до %2. Сообщите администратору, что источник обновлений нужно обновить. "
            "База данных не изменена.")
            .arg(day(published), day(expired));
    const QString unconfirmed = QStringLiteral(
        "Ответ источника обновлений не подтверждён подписью производителя: %1. База данных не "
        "изменена.");
    const QString support = QStringLiteral("\nПросим сообщить об ошибке по электронной почте %1")
                                .arg(settings::Distribution::defaults().supportEmail);
    const struct {
        const char* name;
        QString answer;  // which one is changed
        std::function<QByteArray(const QString&, const QByteArray&)> change;
        QString message;
    } cases[] = {
        {"expired", kCatalogueCheck,
         [&](const QString& name, const QByteArray& body) {
             return update::signCheckAnswer(name, update::withoutValidity(body), published, expired,
                                            maker.privatePem);
         },
         outOfDate},
        {"expiry moved on", kMediaCheck,
         [&](const QString& name, const QByteArray& body) {
             const update::AnswerValidity v =
                 update::checkAnswerValidity(name, body, now, maker.publicHex);
             QByteArray moved = body;
             return moved.replace(":" + QByteArray::number(v.expires) + ":",
                                  ":" + QByteArray::number(v.expires + 365 * 86400) + ":");
         },
         unconfirmed.arg(QStringLiteral("подпись не соответствует ответу"))},
        {"unsigned", kCatalogueCheck,
         [](const QString&, const QByteArray& body) { return update::withoutValidity(body); },
         unconfirmed.arg(QStringLiteral("ответ не подписан"))},
        {"program check expired", QStringLiteral("vexoapp_check.php"),
         [&](const QString& name, const QByteArray& body) {
             return update::signCheckAnswer(name, update::withoutValidity(body), published, expired,
                                            maker.privatePem);
         },
         outOfDate},
    };
    site.setSigningKey(maker.privatePem);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshCatalogue();
        site.putApplicationCheck();
        site.publish(serverDb, kVerTs);
        const QByteArray changed = c.change(c.answer, site.body(c.answer));
        ASSERT_NE(changed, site.body(c.answer));
        site.putRaw(c.answer, changed);
        const QString before = test::dumpTables(dbPath);
        const QByteArray fileBefore = sha256Of(dbPath);
        run(maker.publicHex);
        EXPECT_EQ(reporter.messages,
                  QStringList{QStringLiteral("Ошибка данных|") + c.message + support});
        EXPECT_EQ(test::dumpTables(dbPath), before);
        EXPECT_EQ(sha256Of(dbPath), fileBefore);
        EXPECT_FALSE(downloaded(kCatalogue));
        EXPECT_FALSE(downloaded(kMedia));
    }
    // The same site, current again: it updates.
    freshCatalogue();
    site.putApplicationCheck();
    site.publish(serverDb, kVerTs);
    run(maker.publicHex);
    EXPECT_TRUE(reporter.messages.isEmpty()) << reporter.messages.join(u'\n').toStdString();
    expectServerData(QStringLiteral("current"));
}

// A mounted filesystem of `size` at `path`, for as long as it lives: only root can make one.
class SmallDisk {
public:
    SmallDisk(const QString& path, const QString& size) : path_(path) {
        QDir().mkpath(path);
        if (::geteuid() != 0)
            return;
        mounted_ =
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=") + size, QStringLiteral("tmpfs"), path}) == 0;
    }
    ~SmallDisk() {
        if (mounted_)
            QProcess::execute(QStringLiteral("umount"), {path_});
    }
    bool mounted() const { return mounted_; }

private:
    QString path_;
    bool mounted_ = false;
};

// The disk fills while the media package downloads, or while its pictures go into the
// catalogue: a clear message names the folder, nothing reaches the catalogue file, and no
// temporary file is left behind.
TEST_F(SignedPackagesTest, AFullDiskNamesTheFolderAndChangesNothing) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a small filesystem needs root; the full-disk cases were not run";
    // Two megabytes of pictures that do not compress.
    QByteArray picture(2 << 20, '\0');
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / 4);
    {
        db::Conn conn;
        conn.setDatabase(serverDb);
        conn.connect();
        db::Query q(conn, QStringLiteral("insert into images (id, image) values (9902, :a)"));
        q.bindBlob(0, picture.constData(), int(picture.size()));
        q.exec();
        conn.commit();
    }
    site.setSigningKey(maker.privatePem);
    site.publish(serverDb, kVerTs);
    ASSERT_GT(site.body(kMedia).size(), 2 << 20);

    // The download folder on a disk of one megabyte.
    {
        SmallDisk disk(dir.file(QStringLiteral("downloads")), QStringLiteral("1m"));
        if (!disk.mounted())
            GTEST_SKIP() << "mount -t tmpfs failed here; the full-disk cases were not run";
        const QString before = test::dumpTables(dbPath);
        const QByteArray fileBefore = sha256Of(dbPath);
        run(maker.publicHex, dir.file(QStringLiteral("downloads")));
        EXPECT_EQ(reporter.messages,
                  QStringList{QStringLiteral("Ошибка|Недостаточно места на диске для загрузки "
                                             "обновления в папку «%1». Освободите место на диске и "
                                             "повторите загрузку. База данных не изменена.")
                                  .arg(dir.file(QStringLiteral("downloads")))});
        EXPECT_EQ(test::dumpTables(dbPath), before);
        EXPECT_EQ(sha256Of(dbPath), fileBefore);
        EXPECT_TRUE(QDir(dir.file(QStringLiteral("downloads")))
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .isEmpty());
    }

    // The catalogue on a disk with room for the file as it is, not for the new pictures.
    const QString small = dir.file(QStringLiteral("catalogue"));
    const qint64 room = QFileInfo(dbPath).size() + (512 << 10);
    SmallDisk disk(small, QString::number(room));
    ASSERT_TRUE(disk.mounted());
    ASSERT_TRUE(QFile::copy(dbPath, small + QStringLiteral("/vexo.db")));
    dbPath = small + QStringLiteral("/vexo.db");
    const QString before = test::dumpTables(dbPath);
    const QByteArray fileBefore = sha256Of(dbPath);
    run(maker.publicHex);
    EXPECT_EQ(reporter.messages,
              QStringList{QStringLiteral("Ошибка|Недостаточно места на диске для обновления базы "
                                         "данных в папке «%1». Освободите место на диске и "
                                         "повторите загрузку. База данных не изменена.")
                              .arg(small)});
    EXPECT_EQ(test::dumpTables(dbPath), before);
    EXPECT_EQ(sha256Of(dbPath), fileBefore);
    EXPECT_TRUE(QDir(dir.path())
                    .entryList({QStringLiteral(".vexo-package-*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

// A key being replaced: the distribution lists the old and the new key, and packages signed with
// either go in; a value that holds no well-formed key refuses everything.
TEST_F(SignedPackagesTest, EveryListedKeyVerifiesAndAMalformedKeyRefuses) {
    const update::InstallerKeyPair next = update::generateInstallerKeyPair();
    site.setSigningKey(next.privatePem);
    site.publish(serverDb, kVerTs);
    const QString before = test::dumpTables(dbPath);
    run(maker.publicHex.left(63) + QStringLiteral("z"));
    EXPECT_EQ(test::dumpTables(dbPath), before);
    ASSERT_EQ(reporter.messages.size(), 1);
    EXPECT_TRUE(reporter.messages[0].contains(QStringLiteral("PackagePublicKey")));
    // The first answer is already refused: nothing can be judged without a key.
    QStringList answers;
    for (const auto& e : log->entries())
        if (e.title == QLatin1String("THTTPThread::VerifyAnswer"))
            answers << e.description;
    EXPECT_EQ(answers, QStringList{QStringLiteral(
                           "vexoapp_check.php: refused, no well-formed public key is configured")});

    run(maker.publicHex + QStringLiteral(", ") + next.publicHex);
    EXPECT_TRUE(reporter.messages.isEmpty()) << reporter.messages.join(u'\n').toStdString();
    expectServerData(QStringLiteral("two keys"));
}

}  // namespace

namespace {

// A site published as the README shows it, without an installer, served by nginx with the
// snippet the publisher wrote: every program gets past its first request (the program check) to
// the catalogue, and one older than the announced version is told that nothing is out to download.
TEST_F(SignedPackagesTest, ACatalogueOnlySiteUpdatesEveryProgram) {
    itest::ServerDir served;
    const QString out = served.path() + QStringLiteral("/site");
    admin::PublishOptions o;
    o.database = serverDb;
    o.outDir = out;
    o.packageSigningKeyPem = itest::buildSigningKey();
    o.packagePublicKey = settings::Distribution::defaults().packagePublicKey;
    o.versionTime = kVerTs;
    admin::publish(o);
    QFile conf(out + QStringLiteral("/nginx-vexo.conf"));
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    itest::Nginx nginx(QString::fromUtf8(conf.readAll()));
    ASSERT_TRUE(nginx.ok()) << nginx.errorLog().toStdString();

    const struct {
        const char* running;
        QString firstLine;
    } cases[] = {
        {VEXO_VERSION, QStringLiteral("Программное обеспечение в обновлении не нуждается")},
        {"1.0.0.1", QStringLiteral("Новая версия программы %1 пока не выпущена для загрузки")
                        .arg(QStringLiteral(VEXO_VERSION))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.running);
        freshCatalogue();
        log = std::make_unique<DebugLog>();
        db::CatalogueDatabase database;
        database.configure(dbPath, false, {});
        database.open();
        update::UpdateEnvironment env = test::updateEnvironment(
            database, *log, dir.path(), nginx.url(QStringLiteral("/ctlg/")));
        env.localVersion = [&c] { return QString::fromLatin1(c.running); };
        reporter = Reporter();
        update::CurlTransport transport(env.stallMs);
        update::UpdateRun(env, transport, reporter).run();
        EXPECT_TRUE(reporter.messages.isEmpty()) << reporter.messages.join(u'\n').toStdString();
        EXPECT_EQ(reporter.infos.value(0), c.firstLine);
        EXPECT_TRUE(reporter.infos.contains(QStringLiteral("Обновление базы данных загружено")))
            << reporter.infos.join(u'\n').toStdString();
    }
}

}  // namespace
