// The update run without a thread or a window: a scripted reporter answers its questions and an
// in-process server answers its requests. Grouped by stage, then the error policy, the cancel
// and the bounds of package decoding.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <csignal>
#include <cstring>
#include <map>
#include <stdexcept>

#include "CatalogueFixture.h"
#include "TestSupport.h"
#include "UpdateEnvironmentFixture.h"
#include "UpdateSite.h"
#include "core/DebugLog.h"
#include "db/CatalogueDatabase.h"
#include "db/Query.h"
#include "db/SqlError.h"
#include "db/Text.h"
#include "import/ImportHost.h"
#include "settings/ProxySettings.h"
#include "update/DecodePackage.h"
#include "update/InstallerSignature.h"
#include "update/UpdateRules.h"
#include "update/UpdateRun.h"

using namespace vexo;
using namespace vexo::update;

namespace {

// Publication time of the server's catalogue and media packages; it appears as ver_ts in every
// updates row the run writes for them.
const qint64 kVerTs = 1718000000;
// Support address from the default distribution settings. Error texts that ask for a report end
// with the sentence built from it.
const QString kSupport = settings::Distribution::defaults().supportEmail;
const QString kSupportSentence =
    QStringLiteral("\nПросим сообщить об ошибке по электронной почте ") + kSupport;
// Caption and text joined by '|', the same way the reporter writes its "network" events, so a
// whole expected event can be compared as one string.
const QString kNoConnection = QStringLiteral(
    "Нет соединения с сервером|Не удалось установить соединение с сервером.\n 1. Проверьте "
    "подключение компьютера к интернету\n 2. Если для подключения используется прокси, то "
    "необходимо указать адрес прокси-сервера и порт");
const QString kNoAppUpdate =
    QStringLiteral("info Программное обеспечение в обновлении не нуждается");
const QString kNoDbUpdate = QStringLiteral("info База данных в обновлении не нуждается");
const QString kDbDownloaded = QStringLiteral("info Обновление базы данных загружено");
const QString kDataFormat =
    QStringLiteral("Данные, полученные от сервера имеют неправильный формат") + kSupportSentence;
const QString kDownloadError =
    QStringLiteral("Ошибка при загрузке данных с сервера") + kSupportSentence;
const QString kAppQuestion = QStringLiteral("Доступно обновление приложения");
const QString kDbQuestion = QStringLiteral("Доступно обновление базы данных");
const QString kNewProductsQuestion = QStringLiteral("База данных обновлена");
const QString kClosingMessage = QStringLiteral(
    "message Сообщение|Приложение будет закрыто для обновления. Следуйте процессу инсталляции "
    "для обновления программного обеспечения.");

// Writes down what the run reports, one line per notice or question, and answers from a script.
// Like the worker, it asks nothing once the run is cancelled.
class ScriptedReporter : public UpdateReporter {
public:
    // Positions go to their own vector rather than to events, so said() and ranges() never see
    // them.
    void progress(int position) override { positions.push_back(position); }
    // Each range change is recorded as "range N"; the stage tests compare the whole sequence of
    // these through ranges().
    void progressRange(int maximum) override { note(QStringLiteral("range %1").arg(maximum)); }
    void showWaiting() override { note(QStringLiteral("waiting")); }
    void status(const QString& text) override { note(QStringLiteral("status ") + text); }
    void buttonCaption(const QString& text) override { note(QStringLiteral("button ") + text); }
    void infoLine(const QString& html) override { note(QStringLiteral("info ") + html); }
    // Cancellation is checked twice. The first check means a cancelled run is asked nothing. The
    // second catches a cancel made by the onEvent hook while the question was being noted. An
    // answer comes from yesNo by caption, and is Yes when the caption is not listed.
    int askYesNo(const QString& caption, const QString& text) override {
        if (cancelled())
            return kCancelledAnswer;
        note(QStringLiteral("yesno ") + caption + u'|' + text);
        if (cancelled())
            return kCancelledAnswer;
        return yesNo.count(caption) ? yesNo.at(caption) : int(idYes);
    }
    // Returns OK unless the run was cancelled, either before the message or by onEvent while it
    // was noted; the closing-message cancel test depends on that second check.
    int showMessage(const QString& caption, const QString& text) override {
        if (cancelled())
            return kCancelledAnswer;
        note(QStringLiteral("message ") + caption + u'|' + text);
        return cancelled() ? kCancelledAnswer : int(idOK);
    }
    // Unlike the other questions, nothing is checked after noting. The scripted networkAnswer
    // decides whether the run opens the proxy settings or closes.
    int askNetworkError(const QString& caption, const QString& text) override {
        if (cancelled())
            return kCancelledAnswer;
        note(QStringLiteral("network ") + caption + u'|' + text);
        return networkAnswer;
    }
    // On OK, fills in fixed credentials; the next request then carries "vexo" as proxy user, and
    // "pw" must end up in the saved settings but never in the log.
    int editProxyCredentials(settings::ProxySettings& record) override {
        if (cancelled())
            return kCancelledAnswer;
        note(QStringLiteral("credentials"));
        if (credentialsAnswer == idOK) {
            record.username = QStringLiteral("vexo");
            record.password = QStringLiteral("pw");
        }
        return credentialsAnswer;
    }
    // On OK, turns proxy use and automatic proxy off in the record the run hands over. Any other
    // answer leaves the record as it was.
    int editProxySettings(settings::ProxySettings& record) override {
        if (cancelled())
            return kCancelledAnswer;
        note(QStringLiteral("settings"));
        if (settingsAnswer == idOK) {
            record.useProxy = false;
            record.proxyAuto = false;
        }
        return settingsAnswer;
    }
    // onReset may throw or cancel the run. The result is !cancelled(), so a cancel made inside the
    // reset tells the run that the reset did not go through.
    bool resetPages() override {
        if (cancelled())
            return false;
        note(QStringLiteral("reset"));
        if (onReset)
            onReset();
        return !cancelled();
    }
    void showUpdateResults() override { note(QStringLiteral("results")); }
    void closeForInstaller() override { note(QStringLiteral("installer")); }
    void closeWindow() override { note(QStringLiteral("close")); }

    // What the user saw and answered: the notices that only drive the bars left out.
    QStringList said() const {
        QStringList r;
        for (const QString& e : events)
            if (!e.startsWith(QLatin1String("range")) && e != QLatin1String("waiting") &&
                !e.startsWith(QLatin1String("status")) && !e.startsWith(QLatin1String("button")))
                r << e;
        return r;
    }
    // Keeps only the "range N" events, in order, for checks of how the progress bar was sized.
    QStringList ranges() const {
        return events.filter(QRegularExpression(QStringLiteral("^range")));
    }

    // Set by the fixture only while UpdateRun::run executes. Outside that window cancelled() is
    // false, and the CancelInsideStatement helper sees nullptr and does nothing.
    UpdateRun* run = nullptr;
    QStringList events;
    std::vector<int> positions;
    std::map<QString, int> yesNo;  // by caption; Yes when not listed
    // The network, settings and credentials answers all default to Cancel, so an unscripted
    // failure ends with "close" rather than another pass.
    int networkAnswer = idCancel;
    int settingsAnswer = idCancel;
    int credentialsAnswer = idCancel;
    std::function<void()> onReset;
    // Called for every noted event, including the bar notices that said() filters out. Tests use
    // it to cancel at an exact point.
    std::function<void(const QString&)> onEvent;

private:
    // False when no run is attached, so the reporter can also be used after run() returns.
    bool cancelled() const { return run && run->cancelled(); }
    // Every user-visible or bar notice passes through here. That keeps events complete and in
    // order, and lets onEvent react at the moment each is written.
    void note(const QString& e) {
        events << e;
        if (onEvent)
            onEvent(e);
    }
};

// Each test gets a fresh local catalogue, a scripted server and a reporter. The server publishes a
// copy of the fixture with one extra product, so a plain run finds a catalogue update with new
// products.
class UpdateRunTest : public ::testing::Test {
protected:
    // The local catalogue must exist before it is configured and opened. The environment points at
    // a base URL under the reserved .invalid domain, so requests only reach the scripted server
    // through the transport that run() hands over.
    void SetUp() override {
        test::makeFixtureCatalogue(dbPath);
        database.configure(dbPath, false, {});
        database.open();
        env = test::updateEnvironment(database, log, dir.path(),
                                      QStringLiteral("http://update.invalid/ctlg/"));
        // Records the path and version and reads the file at once, because the installer file is
        // checked later for its bytes; the result (startResult) decides whether the run sees a
        // successful start.
        env.startInstaller = [this](const QString& path, const QString& version) {
            started << path;
            startedVersion = version;
            startedBytes = readFile(path);
            return startResult;
        };
        // The server's catalogue: the fixture with one new product in "Фильтры".
        test::makeFixtureCatalogue(serverDb);
        // Product 507 in the server catalogue is what every "new products" report and the
        // productIds checks look for.
        test::execSql(serverDb,
                      QStringLiteral("insert into products values (507, 'VX-700', '', '', "
                                     "'Новый фильтр', NULL, NULL, NULL, NULL);"
                                     "insert into prod_conf_group values (9, 507, 20, 1001, "
                                     "'');"));
        // putApplicationCheck installs the default application answer and publish builds the
        // catalogue and media packages with their checks. Without a localHas call, the local
        // updates table is empty, so both packages count as new.
        server->putApplicationCheck();
        server->publish(serverDb, kVerTs);
    }

    // A fresh transport per call lets a test run more than once, as the loop tests do.
    // reporter.run is set before run() so the hooks can cancel, and cleared afterwards because r
    // goes out of scope.
    void run() {
        std::unique_ptr<HttpTransport> transport = server->transport();
        UpdateRun r(env, *transport, reporter);
        reporter.run = &r;
        r.run();
        reporter.run = nullptr;
    }

    // Returns an empty array when the file cannot be opened, so a missing installer shows up as a
    // byte mismatch rather than a crash.
    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Rows of the local catalogue, each as "a|b|c", read on the run's own connection.
    QStringList rows(const QString& sql) {
        db::Query q(database.connection(), sql);
        // The column count is taken once from the statement; every row then yields exactly that
        // many cells.
        const int columns = static_cast<int>(q.resultColumns().size());
        QStringList r;
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < columns; ++c) {
                const QVariant v = q.valueOf(c);
                // NULL is written as "<null>" so the expected strings can tell a NULL column from
                // an empty one, as in the unchecked "|<null>" endings.
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            }
            r << cells.join(u'|');
        }
        return r;
    }
    // Columns type_id|hash|ver_ts|version|checked in insertion order. For example, an application
    // record reads "2|<signature>|1717000000|10045|<null>", a catalogue record
    // "1|<hash>|<ver_ts>|<null>|1" and a media record "3|<hash>|<ver_ts>|<null>|<null>".
    QStringList updates() {
        return rows(
            QStringLiteral("select type_id, hash, ver_ts, version, checked from updates "
                           "order by id"));
    }
    QStringList productIds() { return rows(QStringLiteral("select id from products order by id")); }
    // Local records that match the server's packages, written on the run's own connection
    // (which always holds a transaction open).
    void localHas(bool catalogue, bool media) {
        db::Conn& c = database.connection();
        if (catalogue)
            c.execute(QStringLiteral("insert into updates (entry_date, hash, type_id, ver_ts, "
                                     "checked) values ('2020-01-01', '%1', 1, 1, 1)")
                          .arg(QString::fromLatin1(catalogueHash())));
        if (media)
            c.execute(QStringLiteral("insert into updates (entry_date, hash, type_id, ver_ts) "
                                     "values ('2020-01-01', '%1', 3, 1)")
                          .arg(QString::fromLatin1(mediaHash())));
        // The commit ends the open transaction, so these rows are stored before the run begins its
        // own work on the same connection.
        c.commit();
    }
    // Token 1 of each check answer: the package's identity, as the run records it.
    QByteArray catalogueHash() const {
        // If the answer body is empty, value(0) gives an empty array rather than failing.
        return server->body(QStringLiteral("vexodb_check_v2.php")).split(' ').value(0);
    }
    QByteArray mediaHash() const {
        return server->body(QStringLiteral("vexodb_media_check_v2.php")).split(' ').value(0);
    }
    // Joins title and description with one blank, giving texts such as "THTTPThread::Execute
    // Started" that the tests look up whole.
    QStringList logTexts() const {
        QStringList r;
        for (const auto& e : log.entries())
            r << e.title + u' ' + e.description;
        return r;
    }
    // The database question as the reporter writes it. The size is the sum of all packages to be
    // downloaded, formatted by megabytes().
    QString yesNoDb(qint64 bytes) const {
        return QStringLiteral("yesno ") + kDbQuestion +
               QStringLiteral("|Загрузить обновление базы данных?\nРазмер: ") + megabytes(bytes) +
               QStringLiteral(" Мб");
    }

    test::TempDir dir;
    test::TempDir serverDir;
    // dir is declared before this member and so is already built when the path is taken;
    // reordering the members would break that.
    QString dbPath = dir.file(QStringLiteral("vexo.db"));
    QString serverDb = serverDir.file(QStringLiteral("server.db"));
    db::CatalogueDatabase database;
    DebugLog log;
    UpdateEnvironment env;
    // Shared, so that reply hooks and transports made from it all talk to the same scripted
    // server.
    std::shared_ptr<itest::ScriptedServer> server = std::make_shared<itest::ScriptedServer>();
    ScriptedReporter reporter;
    QStringList started;
    QByteArray startedBytes;
    QString startedVersion;
    // Returned by the fake installer start; a test sets it to false to simulate a shell that
    // cannot launch the file.
    bool startResult = true;
};

// ---------------------------------------------------------------------------------------------
// Stage 1: the application check

struct AppCheckCase {
    const char* name;
    QByteArray body;
    int status;
    // Values such as idYes, idNo or kCancelledAnswer; the run only reads it when the answer
    // announces a newer version.
    int answer;  // to "Доступно обновление приложения"
    // The expected said() list in full, from the first notice to the last.
    QStringList said;
};
// Gives gtest a readable name for each case instead of dumping the struct's bytes.
void PrintTo(const AppCheckCase& c, std::ostream* os) {
    *os << c.name;
}

class ApplicationCheck : public UpdateRunTest,
                         public ::testing::WithParamInterface<AppCheckCase> {};

// Both local packages are marked current, so stage 2 always ends with "no database update" once
// stage 1 lets the run go on.
TEST_P(ApplicationCheck, DecidesAsTheTableSays) {
    localHas(true, true);
    itest::ScriptedServer::Reply check;
    check.status = GetParam().status;
    // As the maker publishes it: signed and current, so the table judges only its tokens.
    check.body = itest::currentAnswer(QStringLiteral("vexoapp_check.php"), GetParam().body,
                                      itest::buildSigningKey());
    server->set(QStringLiteral("vexoapp_check.php"), check);
    reporter.yesNo[kAppQuestion] = GetParam().answer;
    run();
    EXPECT_EQ(reporter.said(), GetParam().said);
    EXPECT_TRUE(started.isEmpty());
    // A last "button Ok" means the run reached its normal end, unlike the installer path, which
    // closes the program before that.
    EXPECT_EQ(reporter.events.last(), QStringLiteral("button Ok"));
    // Every check answer is read against a bound of a few KiB.
    for (const auto& r : server->requests()) {
        if (r.resource.endsWith(QLatin1String(".php"))) {
            EXPECT_EQ(r.maxBody, 4096) << r.resource.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stage1, ApplicationCheck,
    ::testing::Values(
        AppCheckCase{
            "EqualVersions", "00 1700000000 0 1.0.0.44", 200, idYes, {kNoAppUpdate, kNoDbUpdate}},
        AppCheckCase{"NewerAnsweredNo",
                     QByteArray(128, 'a') + " 1700000000 2097152 1.0.0.45",
                     200,
                     idNo,
                     {QStringLiteral("yesno Доступно обновление приложения|Загрузить обновление "
                                     "приложения?\nРазмер: 2.00 Мб"),
                      QStringLiteral("info Загрузка обновления приложения отменена"), kNoDbUpdate}},
        AppCheckCase{"NewerQuestionEndedOtherwise",
                     QByteArray(128, 'a') + " 1700000000 2097152 1.0.0.45",
                     200,
                     kCancelledAnswer,
                     {QStringLiteral("yesno Доступно обновление приложения|Загрузить обновление "
                                     "приложения?\nРазмер: 2.00 Мб"),
                      kNoDbUpdate}},
        AppCheckCase{"DigitsCompareAsOneNumber",
                     "00 1700000000 0 1.0.1.0",
                     200,
                     idYes,
                     {kNoAppUpdate, kNoDbUpdate}},
        AppCheckCase{"VersionWithALetter",
                     "00 1700000000 0 1.0.0.45b",
                     200,
                     idYes,
                     {QStringLiteral("message Ошибка|'10045b' is not a valid integer value")}},
        AppCheckCase{"ThreeTokens",
                     "00 1700000000 0",
                     200,
                     idYes,
                     {QStringLiteral("message Ошибка|Неполный ответ сервера о версии приложения") +
                      kSupportSentence}},
        AppCheckCase{"VersionTimeNotANumber",
                     "00 17x 0 1.0.0.45",
                     200,
                     idYes,
                     {QStringLiteral("message Ошибка|") + kDataFormat}},
        AppCheckCase{"StatusOtherThan200",
                     "00 1700000000 0 1.0.0.44",
                     204,
                     idYes,
                     {QStringLiteral("message Ошибка|Ошибка при загрузке данных с сервера")}},
        AppCheckCase{"NotFound",
                     "",
                     404,
                     idYes,
                     {QStringLiteral("network ") + kNoConnection, QStringLiteral("close")}},
        AppCheckCase{"EndlessAnswer",
                     QByteArray(5000, '7'),
                     200,
                     idYes,
                     {QStringLiteral("message Ошибка|") + kDataFormat}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateRunTest, VersionNumbersAreLogged) {
    localHas(true, true);
    server->setBody(QStringLiteral("vexoapp_check.php"), "00 1700000000 0 1.0.0.45");
    reporter.yesNo[kAppQuestion] = idNo;
    run();
    const QStringList texts = logTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("THTTPThread::Execute Started")));
    EXPECT_TRUE(texts.contains(QStringLiteral("THTTPThread::Execute AppVersionServerNum=10045")));
    EXPECT_TRUE(texts.contains(QStringLiteral("THTTPThread::Execute AppVersionLocalNum=10044")));
}

// A Russian desktop shows "91,9" before and after an update check, and so do the saved files.
TEST_F(UpdateRunTest, NumbersKeepTheDesktopsSeparatorAfterARun) {
    // The previous separator is saved and put back at the end, so later tests see the separator
    // they started with.
    const QChar before = db::decimalSeparator();
    db::setDecimalSeparator(QLatin1Char(','));
    localHas(true, true);
    server->setBody(QStringLiteral("vexoapp_check.php"), "00 1700000000 0 1.0.0.45");
    reporter.yesNo[kAppQuestion] = idNo;
    run();
    // After the run, formatting still uses the comma set here, so the run must not leave a point
    // separator behind.
    EXPECT_EQ(db::formatFloat(91.9), QStringLiteral("91,9"));
    db::setDecimalSeparator(before);
}

// ---------------------------------------------------------------------------------------------
// Stage 1: the installer step

class InstallerStep : public UpdateRunTest {
protected:
    // Only releases signed with this test's private key verify, because the distribution's
    // installer key is replaced by the key pair's public half.
    void SetUp() override {
        UpdateRunTest::SetUp();
        localHas(true, true);
        env.dist.installerPublicKey = keys.publicHex;
    }
    // The check answer reads "<signature> 1717000000 <size> <version>". A negative size announces
    // the installer's real length; any other value lets a test announce a wrong one.
    void offer(const QByteArray& installer, const QString& signature,
               const QString& version = QStringLiteral("1.0.0.45"), qint64 size = -1) {
        server->setBody(QStringLiteral("vexosetup_nodb.exe"), installer);
        server->setBody(QStringLiteral("vexoapp_check.php"),
                        signature.toLatin1() + " 1717000000 " +
                            QByteArray::number(size < 0 ? installer.size() : size) + ' ' +
                            version.toLatin1());
    }
    // Where the run saves the downloaded installer. Refused or failed downloads must leave nothing
    // at this path.
    QString path() const { return dir.file(QStringLiteral("vexosetup_nodb.exe")); }
    // Signs the bytes together with the version, so the same bytes signed for another version do
    // not verify.
    QString release(const QByteArray& bytes, const QString& version) const {
        return signInstallerRelease(bytes, version, keys.privatePem);
    }
    // 300000 + 6 = 300006 bytes, about 0.286 MiB, which the question shows as "0.29 Мб".
    const QByteArray exe = QByteArray(300000, 'Z') + "MZ end";
    // A new key pair per test, so no signature made in one test verifies in another.
    InstallerKeyPair keys = generateInstallerKeyPair();
};

TEST_F(InstallerStep, ASignedInstallerIsStartedRecordedAndTheProgramCloses) {
    const QString sig = release(exe, QStringLiteral("1.0.0.45"));
    offer(exe, sig);
    run();
    EXPECT_EQ(reporter.said(),
              (QStringList{QStringLiteral("yesno ") + kAppQuestion +
                               QStringLiteral("|Загрузить обновление приложения?\nРазмер: 0.29 Мб"),
                           QStringLiteral("info Обновление программного обеспечения загружено"),
                           kClosingMessage, QStringLiteral("installer")}));
    EXPECT_EQ(started, QStringList{path()});
    EXPECT_EQ(startedBytes, exe);
    // Ended early: the window keeps its status and caption.
    EXPECT_NE(reporter.events.last(), QStringLiteral("button Ok"));
    // The application record holds type 2, the signature as its hash, the announced time and the
    // version number 10045; the checked column stays NULL.
    EXPECT_EQ(updates().last(), QStringLiteral("2|%1|1717000000|10045|<null>").arg(sig));
    const QList<itest::ScriptedServer::Request> requests = server->requests();
    EXPECT_EQ(requests.last().resource, QStringLiteral("vexosetup_nodb.exe"));
    // The installer was requested with a body limit equal to its announced size, so no more than
    // the announced bytes are read.
    EXPECT_EQ(requests.last().maxBody, exe.size());
}

struct RefusedCase {
    const char* name;
    std::function<QString(const QByteArray& exe, const InstallerKeyPair& keys)> signature;
    qint64 announcedSize;  // -1: the installer's own
    QString message;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedInstaller : public InstallerStep, public ::testing::WithParamInterface<RefusedCase> {};

// Nothing may change in the updates table, and no file may stay on disk, whichever way the
// installer is refused.
TEST_P(RefusedInstaller, IsNeitherStartedNorRecorded) {
    offer(exe, GetParam().signature(exe, keys), QStringLiteral("1.0.0.45"),
          GetParam().announcedSize);
    const QStringList before = updates();
    run();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(updates(), before);
    EXPECT_EQ(reporter.said().last(), QStringLiteral("message Ошибка|") + GetParam().message);
    EXPECT_FALSE(QFile::exists(path()));
}

const QString kNotAuthentic =
    QStringLiteral(
        "Загруженный файл обновления не прошёл проверку подлинности, установка новой версии "
        "приложения невозможна") +
    kSupportSentence;

// A wrong byte, a wrong version, a version-less signature, or an announced size above the real one
// all end as "not authentic". A size below the real one ends as a download error, since the body
// limit is the announced size.
INSTANTIATE_TEST_SUITE_P(
    Stage1, RefusedInstaller,
    ::testing::Values(RefusedCase{"OtherBytes",
                                  [](const QByteArray& exe, const InstallerKeyPair& k) {
                                      return signInstallerRelease(
                                          exe + 'x', QStringLiteral("1.0.0.45"), k.privatePem);
                                  },
                                  -1, kNotAuthentic},
                      // An older release, signed for what it was, offered as a newer one.
                      RefusedCase{"OlderReleaseReplayed",
                                  [](const QByteArray& exe, const InstallerKeyPair& k) {
                                      return signInstallerRelease(exe, QStringLiteral("1.0.0.44"),
                                                                  k.privatePem);
                                  },
                                  -1, kNotAuthentic},
                      // What a publisher that signed the bytes alone wrote: it names no version.
                      RefusedCase{"BytesAloneSigned",
                                  [](const QByteArray& exe, const InstallerKeyPair& k) {
                                      return signInstaller(exe, k.privatePem);
                                  },
                                  -1, kNotAuthentic},
                      RefusedCase{"ShorterThanAnnounced",
                                  [](const QByteArray& exe, const InstallerKeyPair& k) {
                                      return signInstallerRelease(exe, QStringLiteral("1.0.0.45"),
                                                                  k.privatePem);
                                  },
                                  400000, kNotAuthentic},
                      RefusedCase{"LongerThanAnnounced",
                                  [](const QByteArray& exe, const InstallerKeyPair& k) {
                                      return signInstallerRelease(exe, QStringLiteral("1.0.0.45"),
                                                                  k.privatePem);
                                  },
                                  1000, kDownloadError}),
    [](const auto& info) { return std::string(info.param.name); });

// The start is attempted once; when it reports failure, the run shows its own error and writes no
// application record.
TEST_F(InstallerStep, AShellThatCannotStartItReportsAndRecordsNothing) {
    offer(exe, release(exe, QStringLiteral("1.0.0.45")));
    startResult = false;
    const QStringList before = updates();
    run();
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(
        reporter.said().last(),
        QStringLiteral("message Ошибка|Ошибка при запуске установочного файла") + kSupportSentence);
    EXPECT_EQ(updates(), before);
}

// "Прервать" after the download has completed: a cancelled run starts nothing.
TEST_F(InstallerStep, ACancelUnderTheClosingMessageStartsNothing) {
    offer(exe, release(exe, QStringLiteral("1.0.0.45")));
    const QStringList before = updates();
    // The cancel lands while the closing message is being noted; showMessage's check after noting
    // then returns kCancelledAnswer instead of OK.
    reporter.onEvent = [this](const QString& e) {
        if (e == kClosingMessage)
            reporter.run->cancel();
    };
    run();
    ASSERT_TRUE(reporter.said().contains(kClosingMessage));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(updates(), before);
    EXPECT_FALSE(reporter.said().contains(QStringLiteral("installer")));
}

TEST_F(InstallerStep, ACancelRightAfterTheTransferWritesNothing) {
    offer(exe, release(exe, QStringLiteral("1.0.0.45")));
    itest::ScriptedServer::Reply r;
    r.body = exe;
    // The before hook runs when the installer request is served, so the cancel comes after the
    // transfer starts but before the run can write or start the file.
    r.before = [this] { reporter.run->cancel(); };
    server->set(QStringLiteral("vexosetup_nodb.exe"), r);
    run();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(QFile::exists(path()));
}

// The disk fills up while the installer is written: an older file of that name must not be
// taken for the new one.
TEST_F(InstallerStep, AFailedWriteNeverStartsAnOlderFile) {
    test::writeFile(path(), "an older, unverified installer");
    offer(exe, release(exe, QStringLiteral("1.0.0.45")));
    // Lowers the file-size limit to 64 KiB for this process, so writing the 300006-byte installer
    // fails partway. SIGXFSZ is ignored, so the write returns an error instead of the signal
    // killing the process. The destructor restores both.
    struct FileSizeLimit {
        rlimit old{};
        void (*oldHandler)(int) = nullptr;
        FileSizeLimit() {
            getrlimit(RLIMIT_FSIZE, &old);
            oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = old;
            small.rlim_cur = 64 * 1024;
            setrlimit(RLIMIT_FSIZE, &small);
        }
        ~FileSizeLimit() {
            setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, oldHandler);
        }
    };
    {
        FileSizeLimit limit;
        run();
    }
    EXPECT_TRUE(started.isEmpty());
    // The older file is gone too, so nothing can later take it for the new installer.
    EXPECT_FALSE(QFile::exists(path()));
    // Entry 0 is the size question. The download is reported, and then the missing file is
    // reported instead of a start.
    EXPECT_EQ(reporter.said().mid(1, 2),
              (QStringList{QStringLiteral("info Обновление программного обеспечения загружено"),
                           QStringLiteral("message Сообщение|Загруженный файл не найден, "
                                          "установка новой версии приложения невозможна") +
                               kSupportSentence}));
    // The run goes on with the catalogue check.
    EXPECT_EQ(reporter.said().last(), kNoDbUpdate);
}

// A program that the system's package installed takes the package that tokens 5 and 6 of the check
// announce, checked like the installer but in a signing context of its own, and never the
// installer; without such a package, or when the system's own sources already have the version,
// nothing is downloaded and the user is told why. A stale mirror does not stop the download.
TEST_F(InstallerStep, APackagedProgramTakesTheSystemPackageNeverTheInstaller) {
    // The bytes start with an ar archive header: 21 + 200000 = 200021 bytes, about 0.19 MiB, as
    // the question shows.
    const QByteArray deb = QByteArray("!<arch>\ndebian-binary") + QByteArray(200000, 'D');
    const QString version = QStringLiteral("1.0.0.45");
    const QString debSig = signSystemPackageRelease(deb, version, keys.privatePem);
    const QString kNotYet = QStringLiteral(
        "info Новая версия программы 1.0.0.45 пока не выпущена в пакете для системы");
    const QString kBySystem = QStringLiteral(
        "info Новая версия программы 1.0.0.45 будет установлена с обновлениями системы");
    const QStringList downloaded = {
        QStringLiteral("yesno ") + kAppQuestion +
            QStringLiteral("|Загрузить обновление приложения?\nРазмер: 0.19 Мб"),
        QStringLiteral("info Обновление программного обеспечения загружено"), kClosingMessage,
        QStringLiteral("installer")};
    // Tokens 5 and 6: the package's signature and its size, each preceded by a blank, appended
    // after the installer's four tokens.
    const QByteArray offered = ' ' + debSig.toLatin1() + ' ' + QByteArray::number(deb.size());
    struct Case {
        const char* name;
        QByteArray packageTokens;  // after the four tokens of the installer
        QString systemCandidate;   // what the system's sources would install
        QStringList said;          // what the run says first
        bool packageStarted;
    };
    const Case cases[] = {
        {"the package offered", offered, {}, downloaded, true},
        {"no package offered", {}, {}, {kNotYet}, false},
        {"the system's sources bring it",
         offered,
         QStringLiteral("1.0.0.45-1"),
         {kBySystem},
         false},
        {"the system's sources bring a newer one",
         offered,
         QStringLiteral("1.0.0.46-1"),
         {kBySystem},
         false},
        {"a stale mirror among the system's sources", offered, QStringLiteral("1.0.0.44-1"),
         downloaded, true},
        {"a package signed for other bytes",
         ' ' + signSystemPackageRelease(deb + 'x', version, keys.privatePem).toLatin1() + ' ' +
             QByteArray::number(deb.size()),
         {},
         {downloaded[0], QStringLiteral("message Ошибка|") + kNotAuthentic},
         false},
        // The installer's signature over the package's bytes: one never stands for the other.
        {"a package signed as an installer",
         ' ' + release(deb, version).toLatin1() + ' ' + QByteArray::number(deb.size()),
         {},
         {downloaded[0], QStringLiteral("message Ошибка|") + kNotAuthentic},
         false},
    };
    // Every case runs as a program installed by the system package, so the installer resource must
    // never be requested in any of them.
    env.packaged = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda holds c by reference; that is valid because the run that calls it finishes
        // within the same loop iteration.
        env.systemProgramCandidate = [&c] { return c.systemCandidate; };
        offer(exe, release(exe, version));
        server->setBody(QStringLiteral("vexo-catalog.deb"), deb);
        server->setBody(QStringLiteral("vexoapp_check.php"),
                        release(exe, version).toLatin1() + " 1717000000 " +
                            QByteArray::number(exe.size()) + " 1.0.0.45" + c.packageTokens);
        // Events and starts are cleared per case, but the updates table and the server's request
        // log carry over, so each case compares against its own before.
        started.clear();
        reporter.events.clear();
        const QStringList before = updates();
        run();
        // Only the opening of the said() list is compared; what the catalogue stage reports after
        // it is not part of these cases.
        EXPECT_EQ(reporter.said().mid(0, c.said.size()), c.said);
        for (const itest::ScriptedServer::Request& r : server->requests())
            EXPECT_NE(r.resource, QStringLiteral("vexosetup_nodb.exe"));
        // A started package is saved under its own name in the test directory. Its version is
        // passed to the start, and its record carries the package's signature, not the
        // installer's.
        if (c.packageStarted) {
            EXPECT_EQ(started, QStringList{dir.file(QStringLiteral("vexo-catalog.deb"))});
            EXPECT_EQ(startedBytes, deb);
            EXPECT_EQ(startedVersion, version);
            EXPECT_EQ(updates().last(), QStringLiteral("2|%1|1717000000|10045|<null>").arg(debSig));
        } else {
            EXPECT_TRUE(started.isEmpty());
            EXPECT_EQ(updates(), before);
        }
    }
}

// The installer of an older release, replayed with its genuine signature, is never offered: not
// where its digits without points say it is newer (1.0.0.45 against 1.0.1.0), and not before
// anything is asked. An announcement that cannot be the maker's is refused before the question.
TEST_F(InstallerStep, AnOlderOrMalformedReleaseIsNeverDownloaded) {
    // Each case sets its own local version and announcement; the run's refusal log is checked
    // after the loop.
    struct Case {
        const char* name;
        QString local;
        QString announced;
        QString signature;  // empty: the release's own
        qint64 size;        // negative: the installer's own
        QStringList said;
    };
    const Case cases[] = {
        {"older by Debian's order, newer by digits",
         QStringLiteral("1.0.1.0"),
         QStringLiteral("1.0.0.45"),
         {},
         -1,
         {kNoAppUpdate}},
        {"older by both",
         QStringLiteral("1.0.0.46"),
         QStringLiteral("1.0.0.45"),
         {},
         -1,
         {kNoAppUpdate}},
        {"token 1 is no signature",
         QStringLiteral("1.0.0.44"),
         QStringLiteral("1.0.0.45"),
         QStringLiteral("00"),
         -1,
         {QStringLiteral("message Ошибка|") + kDataFormat}},
        {"a size beyond any release",
         QStringLiteral("1.0.0.44"),
         QStringLiteral("1.0.0.45"),
         {},
         qint64(1) << 30,
         {QStringLiteral("message Ошибка|") + kDataFormat}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.localVersion = [&c] { return c.local; };
        offer(exe, c.signature.isEmpty() ? release(exe, c.announced) : c.signature, c.announced,
              c.size);
        reporter.events.clear();
        // Only requests made by this case's run are inspected; the server keeps those of earlier
        // cases.
        const int requestsBefore = server->requests().size();
        run();
        EXPECT_EQ(reporter.said().mid(0, c.said.size()), c.said);
        EXPECT_TRUE(started.isEmpty());
        for (const itest::ScriptedServer::Request& r : server->requests().mid(requestsBefore))
            EXPECT_NE(r.resource, QStringLiteral("vexosetup_nodb.exe"));
    }
    // The refusal names both versions in the log, so it can be diagnosed even though the user only
    // sees "no update needed".
    EXPECT_TRUE(logTexts().contains(QStringLiteral(
        "THTTPThread::Execute AppVersionRefused=1.0.0.45 is older than the running 1.0.1.0")))
        << logTexts().join(u'\n').toStdString();
}

// ---------------------------------------------------------------------------------------------
// Stage 2: catalogue and media check, download and import

TEST_F(UpdateRunTest, AFreshDatabaseImportsBothPackagesAndReportsTheNewProducts) {
    // With No to the new-products question, the run records the catalogue as checked itself and
    // does not show the results.
    reporter.yesNo[kNewProductsQuestion] = idNo;
    run();
    // Both packages are downloaded under a single question, so its size is the sum of the two
    // bodies.
    const qint64 media = server->body(QStringLiteral("vexodb_media_v2.gzc")).size();
    const qint64 catalogue = server->body(QStringLiteral("vexodb_v2.gzc")).size();
    EXPECT_EQ(reporter.said(),
              (QStringList{kNoAppUpdate, yesNoDb(media + catalogue), kDbDownloaded,
                           QStringLiteral("reset"),
                           QStringLiteral("info База данных обновлена. Добавлено новых "
                                          "позиций:<br>&nbsp;&nbsp;&nbsp;<b>Фильтры</b> - 1<br>"),
                           QStringLiteral("yesno База данных обновлена|Показать список новых "
                                          "продуктов?")}));
    // The bar: empty after the checks, the total for the downloads, empty after the media
    // transfer, 100 for both imports, empty before the question and at the end.
    EXPECT_EQ(reporter.ranges(),
              (QStringList{QStringLiteral("range 0"), QStringLiteral("range 0"),
                           QStringLiteral("range %1").arg(media + catalogue),
                           QStringLiteral("range 0"), QStringLiteral("range 100"),
                           QStringLiteral("range 0"), QStringLiteral("range 0")}));
    // Each package was read against the size its check announced.
    for (const auto& r : server->requests()) {
        if (r.resource == QLatin1String("vexodb_v2.gzc")) {
            EXPECT_EQ(r.maxBody, catalogue);
        }
        if (r.resource == QLatin1String("vexodb_media_v2.gzc")) {
            EXPECT_EQ(r.maxBody, media);
        }
    }
    EXPECT_TRUE(productIds().contains(QStringLiteral("507")));
    // The media record comes first and has checked NULL; the catalogue record has checked 1
    // because the new-products question was answered No.
    EXPECT_EQ(updates(), (QStringList{QStringLiteral("3|%1|%2|<null>|<null>")
                                          .arg(QString::fromLatin1(mediaHash()))
                                          .arg(kVerTs),
                                      QStringLiteral("1|%1|%2|<null>|1")
                                          .arg(QString::fromLatin1(catalogueHash()))
                                          .arg(kVerTs)}));
}

struct DecisionCase {
    const char* name;
    bool catalogueCurrent;
    bool mediaCurrent;
    // Only asked when at least one package differs from the local record.
    int answer;  // to "Доступно обновление базы данных"
    QStringList downloads;
    const char* importRange;  // empty: no import
};
void PrintTo(const DecisionCase& c, std::ostream* os) {
    *os << c.name;
}

class CatalogueDecision : public UpdateRunTest,
                          public ::testing::WithParamInterface<DecisionCase> {};

// Local records are set per case, so only the packages whose hashes differ should be fetched.
TEST_P(CatalogueDecision, DownloadsWhatTheTableSays) {
    const DecisionCase& c = GetParam();
    localHas(c.catalogueCurrent, c.mediaCurrent);
    reporter.yesNo[kDbQuestion] = c.answer;
    reporter.yesNo[kNewProductsQuestion] = idNo;
    const QStringList before = updates();
    run();
    // The server's resource log, filtered to package files, lists the downloads in request order:
    // media before catalogue.
    EXPECT_EQ(server->resources().filter(QStringLiteral(".gzc")), c.downloads);
    const QString range = QString::fromLatin1(c.importRange);
    // importRange is "50" when one package is imported and "100" when both are, as in the
    // fresh-database run; an empty value means the bar is never given an import range.
    EXPECT_EQ(reporter.ranges().contains(QStringLiteral("range ") + range), !range.isEmpty());
    if (c.downloads.isEmpty()) {
        EXPECT_EQ(updates(), before);
    } else {
        EXPECT_GT(updates().size(), before.size());
    }
}

// In stage 2, an answer that is neither Yes nor No still downloads both packages, unlike stage 1,
// where such an answer downloads nothing.
INSTANTIATE_TEST_SUITE_P(
    Stage2, CatalogueDecision,
    ::testing::Values(
        DecisionCase{"BothCurrent", true, true, idYes, {}, ""},
        DecisionCase{
            "OnlyMediaChanged", true, false, idYes, {QStringLiteral("vexodb_media_v2.gzc")}, "50"},
        DecisionCase{
            "OnlyCatalogueChanged", false, true, idYes, {QStringLiteral("vexodb_v2.gzc")}, "50"},
        DecisionCase{"BothChangedAnswerNo", false, false, idNo, {}, ""},
        DecisionCase{"QuestionEndedOtherwise",
                     false,
                     false,
                     kCancelledAnswer,
                     {QStringLiteral("vexodb_media_v2.gzc"), QStringLiteral("vexodb_v2.gzc")},
                     "100"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateRunTest, NoNewProductsIsReportedAndCheckedAtOnce) {
    // The server republishes the local database, so the import adds no product and the run neither
    // reports new positions nor asks about them.
    server->publish(dbPath, kVerTs);  // the server has what we have
    run();
    EXPECT_TRUE(reporter.said().contains(
        QStringLiteral("info Обновлена информация о текущем ассортименте. Новых запасных частей не "
                       "добавлено.")));
    EXPECT_TRUE(reporter.said().filter(kNewProductsQuestion).isEmpty());
    // The catalogue record is written with checked 1 at once, because there is nothing to show.
    EXPECT_TRUE(updates().last().endsWith(QLatin1String("|1")));
}

// The default Yes to the new-products question ends the run with "results" before "button Ok", and
// leaves checked NULL.
TEST_F(UpdateRunTest, AnsweringYesShowsTheResultsAndEndsEarly) {
    run();
    EXPECT_EQ(reporter.said().last(), QStringLiteral("results"));
    EXPECT_NE(reporter.events.last(), QStringLiteral("button Ok"));
    EXPECT_TRUE(updates().last().endsWith(QLatin1String("|<null>")));  // the main window checks it
}

// A group's name is the catalogue's text: the report shows it, never takes it for markup.
TEST_F(UpdateRunTest, TheReportShowsGroupNamesAsText) {
    // The group name carries tags and an ampersand; the report must escape &, < and > and wrap
    // only the whole name in <b>.
    test::execSql(serverDb, QStringLiteral("update prod_groups set name = '<img src=x>Фильтры & "
                                           "<b>Co</b>' where name = 'Фильтры'"));
    server->publish(serverDb, kVerTs);
    reporter.yesNo[kNewProductsQuestion] = idNo;
    run();
    EXPECT_TRUE(reporter.said().contains(
        QStringLiteral("info База данных обновлена. Добавлено новых позиций:<br>&nbsp;&nbsp;&nbsp;"
                       "<b>&lt;img src=x&gt;Фильтры &amp; &lt;b&gt;Co&lt;/b&gt;</b> - 1<br>")))
        << reporter.said().join(u'\n').toStdString();
}

// Where packages are taken unsigned; a verifying program refuses it as larger than signed.
TEST_F(UpdateRunTest, APackageLongerThanAnnouncedIsADownloadError) {
    // "none" lets packages through without a signature, so the only guard left is the announced
    // size. One byte less than the real body makes the bounded read fail.
    env.dist.packagePublicKey = QStringLiteral("none");
    const QByteArray catalogue = server->body(QStringLiteral("vexodb_v2.gzc"));
    server->setBody(QStringLiteral("vexodb_check_v2.php"),
                    itest::checkBody(catalogueHash(), kVerTs, catalogue.size() - 1));
    const QStringList before = productIds();
    run();
    EXPECT_EQ(reporter.said().last(), QStringLiteral("message Ошибка|") + kDownloadError);
    EXPECT_EQ(productIds(), before);
    // No record of either package is written once the download fails.
    EXPECT_TRUE(updates().isEmpty());
}

TEST_F(UpdateRunTest, AnUndecodablePackageIsDroppedAndTheOtherImported) {
    const itest::CatalogueDocuments docs = itest::exportDocuments(serverDb);
    // The catalogue is enciphered but its check says "Encrypted".
    server->putPackages(itest::makePackage(docs.catalogueXml, true),
                        itest::makePackage(docs.mediaXml, false), kVerTs, "Encrypted");
    run();
    // The unpacking failure is shown with the caption "Сообщение", not as an error, and the run
    // goes on with the media import.
    EXPECT_TRUE(reporter.said().contains(
        QStringLiteral("message Сообщение|Ошибка при распаковке полученных данных") +
        kSupportSentence));
    // Only the media record is written; product 507, which exists only in the undecodable
    // catalogue, never arrives.
    EXPECT_EQ(updates(), QStringList{QStringLiteral("3|%1|%2|<null>|<null>")
                                         .arg(QString::fromLatin1(mediaHash()))
                                         .arg(kVerTs)});
    EXPECT_FALSE(productIds().contains(QStringLiteral("507")));
}

TEST_F(UpdateRunTest, TokensSplitAtBlanksOnly) {
    // Only the catalogue is marked out of date, so its check answer is the one parsed.
    localHas(false, true);
    const QByteArray catalogue = server->body(QStringLiteral("vexodb_v2.gzc"));
    // The answer has blanks before, between and after its tokens. Only the trailing "\n" makes the
    // size token fail to convert.
    server->setBody(QStringLiteral("vexodb_check_v2.php"),
                    "  " + catalogueHash() + "   " + QByteArray::number(kVerTs) + "  " +
                        QByteArray::number(catalogue.size()) + "\n");
    run();
    // A line break after the size stays in its token, which does not convert.
    EXPECT_EQ(
        reporter.said().last(),
        QStringLiteral("message Ошибка|'%1\n' is not a valid integer value").arg(catalogue.size()));
}

TEST_F(UpdateRunTest, ADocumentThatDoesNotParseIsADataError) {
    // An unfinished XML document in an otherwise valid package, kept with the regular media
    // package.
    server->putPackages(itest::makePackage("<catalogue><confs><r id='1'>", false),
                        server->body(QStringLiteral("vexodb_media_v2.gzc")), kVerTs);
    localHas(false, true);
    const QStringList before = productIds();
    run();
    ASSERT_FALSE(reporter.said().isEmpty());
    // Parse failures use the caption "Ошибка данных"; only that prefix is checked, since the
    // parser's own text follows it.
    EXPECT_TRUE(reporter.said().last().startsWith(QStringLiteral("message Ошибка данных|")))
        << reporter.said().last().toStdString();
    EXPECT_EQ(productIds(), before);
}

// ---------------------------------------------------------------------------------------------
// Stage 3: records and report

TEST_F(UpdateRunTest, AResetOfThePagesThatThrowsIsReportedAsADatabaseError) {
    // The reset happens after the imports. A database error thrown there is shown with the caption
    // "Ошибка SQL" and its message, and the run still reaches "button Ok".
    reporter.onReset = [] { throw db::SqlError(1, QStringLiteral("no such table: confs")); };
    run();
    EXPECT_EQ(reporter.said().last(), QStringLiteral("message Ошибка SQL|no such table: confs"));
    EXPECT_TRUE(
        logTexts().contains(QStringLiteral("THTTPThread::Execute Exception class=SqlError")));
    // Neither package is recorded once the reset fails.
    EXPECT_TRUE(updates().isEmpty());
    EXPECT_EQ(reporter.events.last(), QStringLiteral("button Ok"));
}

TEST_F(UpdateRunTest, ACancelDuringTheResetRecordsNothing) {
    // The import is already committed when the reset runs, but a cancel there leaves both packages
    // unrecorded, so a later check will offer them again.
    reporter.onReset = [this] { reporter.run->cancel(); };
    run();
    EXPECT_TRUE(productIds().contains(QStringLiteral("507")));  // the import was committed
    EXPECT_TRUE(updates().isEmpty());
    EXPECT_EQ(reporter.said().last(), QStringLiteral("reset"));
}

// Calls the run's cancel from inside the statement whose text holds `marker`, as a close of the
// window on the UI thread lands in whatever runs at that moment. SQLite notices an interrupt at
// its next loop step, so the marked statement must loop.
class CancelInsideStatement {
public:
    // The progress handler is installed on the run's connection for every single step (interval
    // 1). The run pointer is taken by reference, since reporter.run is only set once run() begins.
    CancelInsideStatement(db::Conn& conn, UpdateRun*& run, const char* marker)
        : conn_(conn), run_(run), marker_(marker) {
        sqlite3_progress_handler(conn_.handle(), 1, &CancelInsideStatement::onStep, this);
    }
    // Removes the handler so later statements on the same connection are not watched.
    ~CancelInsideStatement() { sqlite3_progress_handler(conn_.handle(), 0, nullptr, nullptr); }
    bool fired = false;

private:
    // Fires once at most. It walks the statements prepared on the connection and cancels the run
    // as soon as a busy statement's text contains the marker. It always returns 0, so the handler
    // never aborts the statement itself; any interruption comes from what cancel() does.
    static int onStep(void* self) {
        auto* c = static_cast<CancelInsideStatement*>(self);
        if (c->fired || !c->run_)
            return 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(c->c_handle(), nullptr); s;
             s = sqlite3_next_stmt(c->c_handle(), s)) {
            const char* sql = sqlite3_sql(s);
            if (sqlite3_stmt_busy(s) && sql && std::strstr(sql, c->marker_)) {
                c->fired = true;
                c->run_->cancel();
                break;
            }
        }
        return 0;
    }
    sqlite3* c_handle() const { return conn_.handle(); }
    db::Conn& conn_;
    UpdateRun*& run_;
    const char* marker_;
};

// The report of new products runs between the catalogue's record and its commit.
TEST_F(UpdateRunTest, ACancelDuringTheRecordsLetsThemFinish) {
    // The marker matches the new-products report query, which runs while the catalogue's record is
    // still being written.
    CancelInsideStatement cancel(database.connection(), reporter.run, "from products p");
    reporter.yesNo[kNewProductsQuestion] = idNo;
    run();
    ASSERT_TRUE(cancel.fired);
    // Both records are still written in full, and no exception is logged: a cancel at this point
    // does not undo the records.
    EXPECT_EQ(updates(), (QStringList{QStringLiteral("3|%1|%2|<null>|<null>")
                                          .arg(QString::fromLatin1(mediaHash()))
                                          .arg(kVerTs),
                                      QStringLiteral("1|%1|%2|<null>|1")
                                          .arg(QString::fromLatin1(catalogueHash()))
                                          .arg(kVerTs)}));
    EXPECT_FALSE(logTexts().join(u'\n').contains(QLatin1String("Exception class")));
}

TEST_F(UpdateRunTest, ACancelDuringTheCompactionInterruptsIt) {
    // The cancel lands inside the vacuum statement, which loops long enough to be caught.
    CancelInsideStatement cancel(database.connection(), reporter.run, "vacuum");
    run();
    ASSERT_TRUE(cancel.fired);
    EXPECT_TRUE(
        logTexts().contains(QStringLiteral("THTTPThread::Execute Exception class=SqlError")));
    EXPECT_TRUE(updates().isEmpty());
    EXPECT_FALSE(reporter.said().contains(QStringLiteral("reset")));
    // The connection is left inside a transaction, not in autocommit mode, after the interrupted
    // compaction.
    EXPECT_FALSE(database.connection().autoCommit());
}

TEST_F(UpdateRunTest, ACancelDuringAnImportInterruptsItAndKeepsTheCatalogue) {
    // The marker matches one statement of the import, so the cancel interrupts the import itself.
    CancelInsideStatement cancel(database.connection(), reporter.run,
                                 "insert into _m_products (id, name) select");
    const QStringList before = productIds();
    run();
    ASSERT_TRUE(cancel.fired);
    EXPECT_TRUE(
        logTexts().contains(QStringLiteral("THTTPThread::Execute Exception class=SqlError")));
    // The catalogue keeps its earlier products, and no record is written for either package.
    EXPECT_EQ(productIds(), before);
    EXPECT_TRUE(updates().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The error policy

struct ErrorCase {
    const char* name;
    // Only the first call throws; from the second call on, the application check is answered
    // normally.
    std::function<void()> fail;  // thrown by the first application check only
    int networkAnswer;
    int settingsAnswer;
    int credentialsAnswer;
    QStringList said;
    // The exception's class name as the log writes it, e.g. "HttpSocketError", or "general" for a
    // thrown value that is no exception class.
    const char* logged;  // after "Exception class="
};
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class ErrorPolicy : public UpdateRunTest, public ::testing::WithParamInterface<ErrorCase> {};

// A system proxy is set so the credentials and settings paths have a proxy to work with. After a
// successful retry, the second pass reports that no update is needed.
TEST_P(ErrorPolicy, ReactsAsTheTableSays) {
    const ErrorCase& c = GetParam();
    localHas(true, true);
    env.systemProxy = [] { return QStringLiteral("127.0.0.1:3128"); };
    // The counter lives in a shared_ptr, so every copy of the failure callback counts the same
    // calls.
    auto failures = std::make_shared<int>(0);
    server->setFailure(QStringLiteral("vexoapp_check.php"), [failures, fail = c.fail] {
        if ((*failures)++ == 0)
            fail();
    });
    reporter.networkAnswer = c.networkAnswer;
    reporter.settingsAnswer = c.settingsAnswer;
    reporter.credentialsAnswer = c.credentialsAnswer;
    run();
    EXPECT_EQ(reporter.said(), c.said);
    EXPECT_TRUE(logTexts().contains(QStringLiteral("THTTPThread::Execute Exception class=") +
                                    QString::fromLatin1(c.logged)))
        << logTexts().join(u'\n').toStdString();
    EXPECT_EQ(reporter.events.last(), QStringLiteral("button Ok"));
}

// Builds a callback that throws E with the given UTF-8 text, for the error kinds that take a
// single message.
template <class E>
std::function<void()> raise(const char* text) {
    return [text] { throw E(QString::fromUtf8(text)); };
}
// A 407 carrying the authentication schemes the proxy offered; which schemes are present decides
// whether the run asks for credentials.
std::function<void()> proxyChallenge(QStringList schemes) {
    return [schemes] { throw HttpStatusError(407, QStringLiteral("HTTP/1.1 407"), schemes); };
}

const QString kNetwork = QStringLiteral("network ") + kNoConnection;
// After a socket, stall or connection-closed failure, the network question's text ends with one
// extra blank.
const QString kNetworkSocket = kNetwork + u' ';
// What a successful second pass says, given that both local packages are marked current.
const QStringList kSecondPass = {kNoAppUpdate, kNoDbUpdate};

// Connection failures lead to the network question, and OK there opens the settings. A 407 with
// Basic or Digest leads to credentials, and with NTLM alone to the network question. Data, SQL and
// other errors each get a message with their own caption. A not-connected failure says nothing at
// all.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ErrorPolicy,
    ::testing::Values(
        ErrorCase{"NotConnected",
                  raise<HttpNotConnected>("Not connected."),
                  idCancel,
                  idCancel,
                  idCancel,
                  {},
                  "HttpNotConnected"},
        // Nothing came back at all: the network question, not a silent end.
        ErrorCase{"NothingCameBack",
                  raise<HttpConnectionClosed>("closed"),
                  idCancel,
                  idCancel,
                  idCancel,
                  {kNetworkSocket, QStringLiteral("close")},
                  "HttpConnectionClosed"},
        ErrorCase{"SocketErrorCancel",
                  raise<HttpSocketError>("refused"),
                  idCancel,
                  idCancel,
                  idCancel,
                  {kNetworkSocket, QStringLiteral("close")},
                  "HttpSocketError"},
        ErrorCase{"StalledTransfer",
                  raise<HttpStalled>("stalled"),
                  idCancel,
                  idCancel,
                  idCancel,
                  {kNetworkSocket, QStringLiteral("close")},
                  "HttpStalled"},
        ErrorCase{"SocketErrorSettingsOk", raise<HttpSocketError>("refused"), idOK, idOK, idCancel,
                  QStringList{kNetworkSocket, QStringLiteral("settings")} + kSecondPass,
                  "HttpSocketError"},
        ErrorCase{"SocketErrorSettingsCancel",
                  raise<HttpSocketError>("refused"),
                  idOK,
                  idCancel,
                  idCancel,
                  {kNetworkSocket, QStringLiteral("settings"), QStringLiteral("close")},
                  "HttpSocketError"},
        ErrorCase{"ProxyBasicCredentialsOk", proxyChallenge({QStringLiteral("Basic")}), idCancel,
                  idCancel, idOK, QStringList{QStringLiteral("credentials")} + kSecondPass,
                  "HttpStatusError"},
        ErrorCase{"ProxyBasicCredentialsCancel",
                  proxyChallenge({QStringLiteral("Basic")}),
                  idCancel,
                  idCancel,
                  idCancel,
                  {QStringLiteral("credentials"), QStringLiteral("close")},
                  "HttpStatusError"},
        // A proxy that offers NTLM or Negotiate beside Basic or Digest still gets credentials.
        ErrorCase{"ProxyNtlmAndBasic",
                  proxyChallenge({QStringLiteral("Basic"), QStringLiteral("NTLM")}), idCancel,
                  idCancel, idOK, QStringList{QStringLiteral("credentials")} + kSecondPass,
                  "HttpStatusError"},
        ErrorCase{"ProxyNegotiateAndDigest",
                  proxyChallenge({QStringLiteral("Digest"), QStringLiteral("Negotiate")}), idCancel,
                  idCancel, idOK, QStringList{QStringLiteral("credentials")} + kSecondPass,
                  "HttpStatusError"},
        ErrorCase{"ProxyNtlmOnly",
                  proxyChallenge({QStringLiteral("NTLM")}),
                  idCancel,
                  idCancel,
                  idOK,
                  {kNetwork, QStringLiteral("close")},
                  "HttpStatusError"},
        ErrorCase{"NotFound",
                  [] { throw HttpStatusError(404, QStringLiteral("HTTP/1.1 404")); },
                  idCancel,
                  idCancel,
                  idCancel,
                  {kNetwork, QStringLiteral("close")},
                  "HttpStatusError"},
        ErrorCase{"Xml",
                  raise<import::XmlError>("bad row"),
                  idCancel,
                  idCancel,
                  idCancel,
                  {QStringLiteral("message Ошибка данных|bad row")},
                  "XmlError"},
        ErrorCase{"Database",
                  [] { throw db::SqlError(19, QStringLiteral("UNIQUE failed")); },
                  idCancel,
                  idCancel,
                  idCancel,
                  {QStringLiteral("message Ошибка SQL|UNIQUE failed")},
                  "SqlError"},
        ErrorCase{"OtherError",
                  raise<vexo::Error>("Что-то не так"),
                  idCancel,
                  idCancel,
                  idCancel,
                  {QStringLiteral("message Ошибка|Что-то не так")},
                  "Error"},
        ErrorCase{"StandardException",
                  [] { throw std::runtime_error("boom"); },
                  idCancel,
                  idCancel,
                  idCancel,
                  {QStringLiteral("message Ошибка|boom")},
                  "runtime_error"},
        ErrorCase{"Anything",
                  [] { throw 42; },
                  idCancel,
                  idCancel,
                  idCancel,
                  {QStringLiteral("message Ошибка|Ошибка при обновлении") + kSupportSentence},
                  "general"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateRunTest, ConfirmedCredentialsAreSavedAndUsedByTheNextPass) {
    localHas(true, true);
    env.systemProxy = [] { return QStringLiteral("127.0.0.1:3128"); };
    auto failures = std::make_shared<int>(0);
    // The first application check answers 407; the retry goes through the system proxy with the
    // credentials typed in.
    server->setFailure(QStringLiteral("vexoapp_check.php"), [failures] {
        if ((*failures)++ == 0)
            throw HttpStatusError(407, QStringLiteral("HTTP/1.1 407"),
                                  {QStringLiteral("Basic"), QStringLiteral("NTLM")});
    });
    reporter.credentialsAnswer = idOK;
    run();
    const QList<itest::ScriptedServer::Request> requests = server->requests();
    ASSERT_GE(requests.size(), 2);
    // The first request carried no proxy user; only the retry uses the confirmed credentials.
    EXPECT_EQ(requests[0].proxyUser, QString());
    EXPECT_EQ(requests[1].resource, QStringLiteral("vexoapp_check.php"));
    EXPECT_EQ(requests[1].proxyHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(requests[1].proxyUser, QStringLiteral("vexo"));
    settings::ProxySettings saved;
    // Credentials are loaded back from the settings directory, so they were saved and not only
    // held in memory.
    settings::loadProxySettings(env.settingsDir, saved);
    EXPECT_EQ(saved.password, QStringLiteral("pw"));
    // The password must never appear in the log text, even though it was saved and used.
    EXPECT_FALSE(logTexts().join(u'\n').contains(QLatin1String("pw")));
}

TEST_F(UpdateRunTest, KindsThreeToEightEmptyTheBarBeforeTheyAsk) {
    server->setFailure(QStringLiteral("vexoapp_check.php"),
                       [] { throw vexo::Error(QStringLiteral("x")); });
    run();
    // indexOf returns -1 when the message is missing, so the ASSERT_GE also guards the mid()
    // below.
    const int message = int(reporter.events.indexOf(QStringLiteral("message Ошибка|x")));
    ASSERT_GE(message, 2);
    // Just before the message, the bar is reset to range 0 and the status is cleared to an empty
    // text.
    EXPECT_EQ(reporter.events.mid(message - 2, 2),
              (QStringList{QStringLiteral("range 0"), QStringLiteral("status ")}));
}

// ---------------------------------------------------------------------------------------------
// Bounds of package decoding

// A gzip member whose deflate data inflates to `megabytes` MiB of zeros and whose trailer
// declares `declared` bytes. Built from one flushed block repeated, so that it costs nothing to
// make.
QByteArray zeroBomb(int megabytes, quint32 declared) {
    // Raw deflate (window bits -15, no zlib wrapper), so the stream can go straight into a gzip
    // member.
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray block(64 * 1024, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
    zs.avail_in = uInt(zeros.size());
    zs.next_out = reinterpret_cast<Bytef*>(block.data());
    zs.avail_out = uInt(block.size());
    // A full flush ends the block on a byte boundary and resets the history, so the compressed
    // block can be repeated and each copy inflates to another MiB of zeros.
    deflate(&zs, Z_FULL_FLUSH);
    // The 64 KiB buffer is trimmed to what deflate actually wrote for one MiB of zeros.
    block.resize(block.size() - zs.avail_out);
    QByteArray last(64, '\0');
    zs.next_out = reinterpret_cast<Bytef*>(last.data());
    zs.avail_out = uInt(last.size());
    // With no input left, Z_FINISH writes only the final block that ends the deflate stream.
    deflate(&zs, Z_FINISH);
    last.resize(last.size() - zs.avail_out);
    deflateEnd(&zs);
    // A ten-byte gzip header: magic bytes, the deflate method, no flags and no name or timestamp
    // fields.
    QByteArray gz("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    gz.reserve(10 + block.size() * megabytes + last.size() + 8);
    for (int i = 0; i < megabytes; ++i)
        gz += block;
    gz += last;
    const quint32 crc = 0;
    gz.append(reinterpret_cast<const char*>(&crc), 4);  // little-endian hosts only
    // The trailer's size field is written raw, so a test can declare any size, true or false.
    gz.append(reinterpret_cast<const char*>(&declared), 4);
    return gz;
}

QByteArray gzipOf(const QByteArray& data) {
    return itest::makePackage(data, false);
}

TEST(PackageBounds, ABombDeclaringOneKibFailsWithoutGrowingTheOutput) {
    // 1024 copies of the one-MiB block, with a trailer that declares 1024 bytes.
    QByteArray body = zeroBomb(1024, 1024);  // 1 GiB of output in about 1 MB
    QByteArray out;
    // The decoder must refuse the member as data that does not match its declared size, not
    // inflate the whole GiB.
    EXPECT_THROW(decodePackage(body, false, out, {}, {}), DataError);
    EXPECT_TRUE(out.isEmpty());
    // The output buffer never grows past 64 KiB, so decoding stopped long before the real size.
    EXPECT_LE(out.capacity(), 64 * 1024);
}

TEST(PackageBounds, AnHonestSizeAboveTheLimitFails) {
    // 64 MiB declared honestly, against a limit of 16 MiB passed as the last argument.
    QByteArray body = zeroBomb(64, 64u << 20);
    QByteArray out;
    EXPECT_THROW(decodePackage(body, false, out, {}, {}, {}, 16 << 20), DataError);
    // Capacity stays within the 16 MiB limit plus one 64 KiB step, so the limit is enforced while
    // inflating.
    EXPECT_LE(out.capacity(), (16 << 20) + 64 * 1024);
}

TEST(PackageBounds, AMemberFollowedByASmallerOneStillDecodes) {
    // 300000 bytes with a letter every 97th byte, so the payload is not a single repeated byte.
    QByteArray xml(300000, 'x');
    for (int i = 0; i < xml.size(); i += 97)
        xml[i] = char('a' + i % 26);
    QByteArray body = gzipOf(xml) + gzipOf("<second/>");
    // The output already holds "kept:"; decoding appends to it and keeps what was there.
    QByteArray out = "kept:";
    decodePackage(body, false, out, {}, {});
    // Only the first member ends up in the output; the trailing "<second/>" member is not added to
    // it.
    EXPECT_EQ(out, "kept:" + xml);
}

TEST(PackageBounds, ADocumentAtTheLimitDecodes) {
    const QByteArray xml(1 << 20, 'y');
    QByteArray body = gzipOf(xml);
    QByteArray out;
    // A limit equal to the document's length is accepted; one byte less must throw.
    decodePackage(body, false, out, {}, {}, {}, xml.size());
    EXPECT_EQ(out, xml);
    body = gzipOf(xml);
    out.clear();
    EXPECT_THROW(decodePackage(body, false, out, {}, {}, {}, xml.size() - 1), DataError);
}

}  // namespace
