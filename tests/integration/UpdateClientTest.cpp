// The update run end to end: the real main window, update window and update thread against real
// nginx (the update server) and squid (the proxies) on 127.0.0.1. Questions are answered by the
// message-box hook and the dialog driver; every wait is bounded.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <random>

#include "AppWindow.h"
#include "CatalogueFixture.h"
#include "DesignNames.h"
#include "GuiSupport.h"
#include "Publisher.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "UpdateSite.h"
#include "app/MainWindow.h"
#include "core/DebugLog.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "settings/ProxySettings.h"
#include "settings/ui/ProxyDialogs.h"
#include "ui/MessageBox.h"
#include "ui/RichText.h"
#include "update/CurlTransport.h"
#include "update/InstallerSignature.h"
#include "update/UpdateRules.h"
#include "update/UpdateWorker.h"
#include "update/ui/UpdateWindow.h"

using namespace vexo;
using namespace vexo::test::names;
using app::MainWindow;
using itest::Nginx;
using itest::ProxyAuth;
using itest::UpdateSite;
using ui::MessageBox;
using update::UpdateWindow;
using update::UpdateWorker;

namespace {

// A control of the update window, found by its design name.
template <class T>
T* control(QWidget& window, const char* name) {
    // Forwards to test::child with the window as parent; the tests pass the design-name constants
    // to reach the update window's button, report, status label and progress bar.
    return test::child<T>(&window, name);
}

// Taken from the distribution defaults, the same value the two error texts below append, so the
// expected messages follow whatever support address the defaults carry.
const QString kSupport = settings::Distribution::defaults().supportEmail;
// Title and label of the network error dialog; tests where the failure comes from the socket
// expect the label with one trailing blank added.
const QString kNoConnection = QStringLiteral("Нет соединения с сервером");
const QString kNoConnectionText = QStringLiteral(
    "Не удалось установить соединение с сервером.\n 1. Проверьте подключение компьютера к "
    "интернету\n 2. Если для подключения используется прокси, то необходимо указать адрес "
    "прокси-сервера и порт");
// Info lines the worker appends to the report, compared exactly against infoLines() and the
// captured report text.
const QString kNoAppUpdate = QStringLiteral("Программное обеспечение в обновлении не нуждается");
const QString kNoDbUpdate = QStringLiteral("База данных в обновлении не нуждается");
const QString kDbDownloaded = QStringLiteral("Обновление базы данных загружено");
const QString kDbDeclined = QStringLiteral("Загрузка обновления базы данных отменена");
// Text of the box shown when a received package cannot be unpacked; the support address is
// appended, so it changes with the defaults.
const QString kDecodeError =
    QStringLiteral(
        "Ошибка при распаковке полученных данных\nПросим сообщить об ошибке по "
        "электронной почте ") +
    kSupport;
// Version stamp given to every published package; the expected `updates` rows carry it in their
// third column, so it must be the value passed to publish and putPackages.
const qint64 kVerTs = 1718000000;
const QString kDataFormat =
    QStringLiteral(
        "Данные, полученные от сервера имеют неправильный формат\nПросим сообщить об ошибке по "
        "электронной почте ") +
    kSupport;

// A complete answer with a body, as a raw server sends it.
QByteArray okResponse(const QByteArray& body) {
    // Builds the whole response by hand, with Content-Length equal to the body's byte count and
    // the connection closed after it, so a raw server can replay it byte for byte; a 5-byte body
    // gives "Content-Length: 5".
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// What the worker reports to the update window, in its order.
enum Msg {
    // Stored as the `type` of each SeenEvent; texts() and ranges() filter the recorded stream by
    // these values.
    Progress,
    AskYesNo,
    ProgressRange,
    ShowWaiting,
    StatusText,
    ShowMessage,
    ButtonCaption,
    ProxyAuthDialog,
    ProxySettingsDialog,
    AppendInfo,
    NetworkErrorDialog,
    ResetPages,
};
// What the update window asks of the main window.
enum MainMsg { CloseForInstaller, ShowUpdateResults };

// One recorded report: `value` carries the number of Progress and ProgressRange, `caption` and
// `text` the words of questions, messages and text updates; fields a report does not use stay at
// their defaults.
struct SeenEvent {
    int type;
    qint64 value;
    QString caption;
    QString text;
};

// What the dialog driver saw: the dialog's object name, its window title and, when it has the
// proxy-dialog text label, that label's text, otherwise empty.
struct SeenDialog {
    QString name;
    QString title;
    QString label;
};

// Sees everything the worker reports to the update window (right after the window has had it)
// and the window's two requests to the main window. It connects to each update window as it is
// shown, before its worker starts.
class EventRecorder : public QObject {
public:
    // Installed on the whole application, so every Show event passes here; an update window is
    // connected on its first show only, and returning false lets the event reach the window as
    // usual.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show)
            if (auto* w = qobject_cast<UpdateWindow*>(o); w && !windows.contains(w))
                connectTo(w);
        return false;
    }
    // Each worker signal is connected queued to the recorder, so its lambda runs later in the
    // recorder's thread event loop rather than inside the emit, and reports are appended in the
    // order they are delivered.
    void connectTo(UpdateWindow* w) {
        windows << w;
        UpdateWorker* k = w->worker();
        const auto q = Qt::QueuedConnection;
        // A report still queued when its window is gone is recorded but acts on no window.
        auto see = [this, w = QPointer<UpdateWindow>(w)](int type, qint64 value = 0,
                                                         const QString& caption = {},
                                                         const QString& text = {}) {
            // The event is stored before onEvent runs, so a callback sees its own event as the
            // last one and events.size() as its position in the run, which the random-close test
            // compares against.
            events.push_back({type, value, caption, text});
            if (onEvent && w)
                onEvent(events.back(), w);
        };
        connect(
            k, &UpdateWorker::progressChanged, this, [see](int n) { see(Progress, n); }, q);
        // Question and message ids are dropped in these lambdas: the tests compare only captions
        // and texts.
        connect(
            k, &UpdateWorker::yesNoAsked, this,
            [see](quint64, const QString& c, const QString& t) { see(AskYesNo, 0, c, t); }, q);
        connect(
            k, &UpdateWorker::progressRangeChanged, this, [see](int n) { see(ProgressRange, n); },
            q);
        connect(
            k, &UpdateWorker::waitingShown, this, [see] { see(ShowWaiting); }, q);
        connect(
            k, &UpdateWorker::statusChanged, this,
            [see](const QString& t) { see(StatusText, 0, {}, t); }, q);
        connect(
            k, &UpdateWorker::messageShown, this,
            [see](quint64, const QString& c, const QString& t) { see(ShowMessage, 0, c, t); }, q);
        connect(
            k, &UpdateWorker::buttonCaptionChanged, this,
            [see](const QString& t) { see(ButtonCaption, 0, {}, t); }, q);
        connect(
            k, &UpdateWorker::proxyCredentialsAsked, this, [see] { see(ProxyAuthDialog); }, q);
        connect(
            k, &UpdateWorker::proxySettingsAsked, this, [see] { see(ProxySettingsDialog); }, q);
        connect(
            k, &UpdateWorker::infoLineAppended, this,
            [see](const QString& t) { see(AppendInfo, 0, {}, t); }, q);
        connect(
            k, &UpdateWorker::networkErrorAsked, this,
            [see](quint64, const QString& c, const QString& t) {
                see(NetworkErrorDialog, 0, c, t);
            },
            q);
        connect(
            k, &UpdateWorker::pagesResetRequested, this, [see] { see(ResetPages); }, q);
        // The window's two requests to the main window use the default connection type and go
        // straight into mainMessages in the order they are made.
        connect(w, &UpdateWindow::closeForInstallerRequested, this,
                [this] { mainMessages.push_back(CloseForInstaller); });
        connect(w, &UpdateWindow::updateResultsRequested, this,
                [this] { mainMessages.push_back(ShowUpdateResults); });
    }
    // Guarded pointers, so a destroyed window reads as null; `contains` keeps a window that is
    // shown again from being connected a second time.
    QList<QPointer<UpdateWindow>> windows;
    // Cleared by run() before each run, so it holds one run's reports in order.
    std::vector<SeenEvent> events;
    std::vector<int> mainMessages;
    // Optional per-test callback, given each event and its live window, used to schedule clicks at
    // a chosen moment of the run.
    std::function<void(const SeenEvent&, UpdateWindow*)> onEvent;
};

// Table contents in a comparable form: rows as text, pictures by digest, `updates` without its
// generated id and time.
using TableDump = QMap<QString, QStringList>;
// Every table dumpTables reads, in this order; `updates` is read column by column and left in id
// order, the others whole and sorted.
const QStringList kTables = {QStringLiteral("confs"),           QStringLiteral("conf_details"),
                             QStringLiteral("products"),        QStringLiteral("prod_groups"),
                             QStringLiteral("prod_conf_group"), QStringLiteral("cross_brands"),
                             QStringLiteral("cross_codes"),     QStringLiteral("images"),
                             QStringLiteral("_m_products"),     QStringLiteral("updates")};

// Each row becomes one line with its cells joined by '|': blobs as their MD5 hex digest, NULL as
// <null>, anything else by QVariant::toString; a row (7, NULL, picture) gives "7|<null>|" followed
// by 32 hex digits.
QStringList rowsOf(db::Query& q) {
    QStringList rows;
    const int columns = static_cast<int>(q.resultColumns().size());
    while (q.next()) {
        QStringList cells;
        for (int c = 0; c < columns; ++c) {
            const QVariant v = q.valueOf(c);
            if (v.typeId() == QMetaType::QByteArray)
                cells << QString::fromLatin1(
                    QCryptographicHash::hash(v.toByteArray(), QCryptographicHash::Md5).toHex());
            else
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Opens its own read-only connection, so the main window should be closed first or its open
// transaction's changes will not be seen.
TableDump dumpTables(const QString& path) {
    TableDump d;
    db::Conn conn;
    conn.setDatabase(path);
    conn.setReadOnly(true);
    conn.connect();
    db::Query q(conn);
    for (const QString& t : kTables) {
        // A table missing from the file reads as the single row <absent>, so a dropped table
        // differs from an empty one, which reads as no rows at all.
        q.setSql(QStringLiteral("select count(*) from sqlite_master where name = :n"));
        q.bindText(0, t);
        const bool present = q.next() && q.integer(0) > 0;
        q.reset();
        if (!present) {
            d[t] = QStringList{QStringLiteral("<absent>")};
            continue;
        }
        // For `updates` the generated id and entry date are left out and the rows kept in id
        // order, so comparisons check both the recorded values and the order they were written;
        // other tables are sorted, so only their contents count.
        q.setSql(t == QLatin1String("updates")
                     ? QStringLiteral("select hash, type_id, ver_ts, version, checked from "
                                      "updates order by id")
                     : QStringLiteral("select * from %1").arg(t));
        QStringList rows = rowsOf(q);
        if (t != QLatin1String("updates"))
            rows.sort();
        d[t] = rows;
    }
    conn.disconnect();
    return d;
}

// Returns the first row of SQLite's integrity check, which is "ok" for a sound file, or an empty
// string when the check yields no row.
QString integrityCheck(const QString& path) {
    db::Conn conn;
    conn.setDatabase(path);
    conn.setReadOnly(true);
    conn.connect();
    db::Query q(conn, QStringLiteral("PRAGMA integrity_check"));
    const QString r = q.next() ? q.text(0) : QString();
    q.reset();
    conn.disconnect();
    return r;
}

// A missing or unreadable file gives an empty array, the same as an empty file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The server's catalogue: the fixture with one new product in "Фильтры" and one picture changed.
void makeServerCatalogue(const QString& path) {
    // Starts from the same fixture as the local database, so the only differences a run has to
    // bring over are the rows changed below.
    test::makeFixtureCatalogue(path);
    db::Conn c;
    c.setDatabase(path);
    c.connect();
    c.execute(QStringLiteral(
        "insert into products values (507, 'VX-700', '', '', 'Новый фильтр', NULL, NULL, NULL, "
        "NULL);"
        "insert into prod_conf_group values (9, 507, 20, 1001, '');"
        "update products set description = 'Колодки передние (новые)' where id = 501;"));
    // The picture goes in through a bound blob; the other changes are plain SQL passed to one
    // execute call.
    db::Query q(c);
    q.setSql(QStringLiteral("update images set image = :b where id = 4"));
    q.bindBlob(0, test::jpeg(64, 64, 0x123456));
    q.exec();
    // Committed before disconnecting, so the publisher reads the changed rows from the file.
    c.commit();
    c.disconnect();
}

class UpdateClientTest : public ::testing::Test {
protected:
    // Each test gets a fresh local catalogue and a server catalogue in separate temporary
    // directories; the recorder is installed before any window is shown so it catches the first
    // update window.
    void SetUp() override {
        test::makeFixtureCatalogue(dbPath);
        makeServerCatalogue(serverDb);
        qApp->installEventFilter(&rec);
    }
    void TearDown() override {
        // Every hook a test may have set is cleared and the main window closed, so nothing carries
        // into the next test.
        qApp->removeEventFilter(&rec);
        MessageBox::clearHook();
        settings::setDialogDriverForTesting({});
        MainWindow::setUpdateEnvironmentHook({});
        form.reset();
    }

    // Publishes the server catalogue (or leaves the site as the test made it) and starts nginx.
    void startSite() {
        // A new Nginx object replaces any earlier one, so calling this again serves the site's
        // current contents; baseUrl points the client at its /ctlg/ directory.
        nginx = std::make_unique<Nginx>(site.nginxServerBody());
        ASSERT_TRUE(nginx->ok()) << nginx->errorLog().toStdString();
        baseUrl = nginx->url(QStringLiteral("/ctlg/"));
    }
    void publishServer(bool encrypt = false) {
        // The application check goes up first, then both catalogue packages with the fixed version
        // stamp, enciphered when asked.
        site.putApplicationCheck();
        site.publish(serverDb, kVerTs, encrypt);
    }
    // Records local `updates` rows that match the server's packages.
    void localHas(bool catalogue, bool media) {
        // Each row carries the hash the site published for that package and an older version
        // stamp; with both rows present the client finds nothing to download. The catalogue row is
        // marked checked and the media row leaves it NULL, as a full run writes them; with neither
        // flag no SQL runs.
        QString sql;
        if (catalogue)
            sql += QStringLiteral(
                       "insert into updates (entry_date, hash, type_id, ver_ts, checked) values "
                       "('2020-01-01 00:00:00', '%1', 1, 1600000000, 1);")
                       .arg(QString::fromLatin1(site.catalogueHash()));
        if (media)
            sql += QStringLiteral(
                       "insert into updates (entry_date, hash, type_id, ver_ts) values "
                       "('2020-01-01 00:00:00', '%1', 3, 1600000000);")
                       .arg(QString::fromLatin1(site.mediaHash()));
        if (!sql.isEmpty())
            test::execSql(dbPath, sql);
    }

    void openForm() {
        // The program directory is the test's temporary directory and writable, so the settings
        // file and downloads land there.
        app::Session::Options o;
        o.programDir = dir.path();
        o.programDirWritable = true;
        form.open(o);
        form->show();
    }

    // One update run through the menu button; returns when the window has closed, closing it
    // itself (Button1) once the run has ended and nothing is pending.
    void run(int boundMs = 60000) {
        // The main window is opened once and reused, so a second run in the same test runs in the
        // same session and on the same connection.
        if (!form)
            openForm();
        // The hooks are set on every run and capture `this`, so a test sets systemProxy, adjust,
        // onBox and onDialog before calling run; the proxy is copied when the environment is
        // built.
        MainWindow::setUpdateEnvironmentHook([this](update::UpdateEnvironment& env) {
            env.pauseMs = 10;
            env.dist.updateBaseUrl = baseUrl;
            const QString proxy = systemProxy;
            env.systemProxy = [proxy] { return proxy; };
            // Instead of launching anything, the installer path and the file's bytes at that
            // moment are recorded, and startResult decides what the worker is told.
            env.startInstaller = [this](const QString& path, const QString&) {
                installerStarts << path;
                installerSeen = readFile(path);
                return startResult;
            };
            // Runs last, so a test's adjustment overrides any value set above.
            if (adjust)
                adjust(env);
        });
        // Every box is recorded; without onBox a question offering Yes is answered Yes and
        // anything else Ok, so a default run accepts every download.
        MessageBox::setHook([this](const MessageBox::Request& r) {
            boxes.push_back(r);
            if (onBox)
                return onBox(r);
            return r.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        });
        // Replaces the real modal loop: the dialog is shown, recorded, answered by clicking one of
        // its buttons, hidden, and its result returned as the user's choice.
        settings::setDialogDriverForTesting([this](QDialog& d) {
            d.show();  // the dialog's FormShow fills it from the record
            SeenDialog s{d.objectName(), d.windowTitle(), {}};
            if (auto* l = d.findChild<QLabel*>(QString::fromLatin1(kProxyDialogText)))
                s.label = l->text();
            dialogs.push_back(s);
            // Without onDialog every dialog is cancelled; the named button must exist, otherwise
            // the expectation fails and nothing is clicked.
            const char* button = onDialog ? onDialog(d) : kCancelButton;
            auto* b = d.findChild<QPushButton*>(QString::fromLatin1(button));
            EXPECT_NE(b, nullptr) << button;
            if (b)
                b->click();
            d.hide();
            return d.result();
        });
        // Events and main-window requests start empty for each run; boxes and dialogs are kept, so
        // a test that runs twice clears boxes itself.
        rec.events.clear();
        rec.mainMessages.clear();
        closedByTest = timedOut = false;
        QElapsedTimer clock;
        clock.start();
        QTimer watcher;
        // Polls every 5 ms; a window not yet shown or already hidden is skipped until the next
        // tick.
        watcher.setInterval(5);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* w = form->findChild<UpdateWindow*>();
            if (!w || !w->isVisible())
                return;
            // A finished run whose button reads Ok has nothing pending: the test captures the
            // window and clicks the button itself, and only then is closedByTest set. A window
            // closed any other way leaves it false.
            if (w->runFinished() &&
                control<QPushButton>(*w, kUpdateButton)->text() == QLatin1String("Ok")) {
                capture(w);
                closedByTest = true;
                control<QPushButton>(*w, kUpdateButton)->click();
            } else if (clock.elapsed() > boundMs) {
                timedOut = true;
                capture(w);
                w->close();
            }
        });
        watcher.start();
        // The click returns only once the update window has closed, so the watcher's timer fires
        // inside that wait.
        QTest::mouseClick(form->findChild<QWidget*>(QString::fromLatin1(kMenuUpdateButton)),
                          Qt::LeftButton);
        watcher.stop();
        EXPECT_FALSE(timedOut) << "the run did not end within " << boundMs << " ms";
    }
    void capture(UpdateWindow* w) {
        // Read just before the test closes the window, since the window and its controls are gone
        // afterwards.
        infoText = control<ui::RichTextLabel>(*w, kUpdateReport)->text();
        statusText = control<QLabel>(*w, kUpdateStatusLabel)->text();
        progressMax = control<QProgressBar>(*w, kUpdateProgressBar)->maximum();
    }

    QStringList infoLines() const { return texts(AppendInfo); }
    QStringList statuses() const { return texts(StatusText); }
    // Texts of one kind of report in the order the worker sent them.
    QStringList texts(int type) const {
        QStringList r;
        for (const SeenEvent& e : rec.events)
            if (e.type == type)
                r << e.text;
        return r;
    }
    // Every ProgressRange maximum in the order sent; tests look for a value anywhere in it or at
    // its end.
    std::vector<qint64> ranges() const {
        std::vector<qint64> r;
        for (const SeenEvent& e : rec.events)
            if (e.type == ProgressRange)
                r.push_back(e.value);
        return r;
    }
    QStringList boxCaptions() const {
        QStringList r;
        for (const auto& b : boxes)
            r << b.caption;
        return r;
    }
    QStringList dialogNames() const {
        QStringList r;
        for (const auto& d : dialogs)
            r << d.name;
        return r;
    }
    // Counts log lines containing the resource as a substring: "gzc" matches both package
    // downloads, while "vexodb_v2.gzc" is not found in "vexodb_media_v2.gzc".
    int requestsFor(const QByteArray& log, const char* resource) const {
        int n = 0;
        for (const QByteArray& line : log.split('\n'))
            if (line.contains(resource))
                ++n;
        return n;
    }
    QStringList logLines() const {
        QStringList r;
        // Each session log entry as title, a blank and description, the form the tests search for
        // exact lines in.
        for (const auto& e : form.session().log().entries())
            r << e.title + QLatin1Char(' ') + e.description;
        return r;
    }
    // squid writes its log line when the transaction ends, which may be just after the client
    // has its answer: wait (bounded) until the log shows `until`.
    static QByteArray squidLog(const itest::Squid& squid, qsizetype from,
                               const std::function<bool(const QByteArray&)>& until) {
        QByteArray log;
        // Up to 500 reads 10 ms apart; only the log after `from` is searched, so lines from
        // earlier tests on the shared squid don't count. If `until` never holds the last read is
        // returned and the caller's expectations report it.
        for (int i = 0; i < 500; ++i) {
            log = squid.accessLog().mid(from);
            if (until(log))
                break;
            QThread::msleep(10);
        }
        return log;
    }
    QString installerPath() const {
        // Where the client saves the downloaded installer, checked for existence after a refused
        // or interrupted download.
        return form.session().locations().downloadDir + QStringLiteral("vexosetup_nodb.exe");
    }

    test::TempDir dir;
    test::TempDir serverDir;
    // Declared after dir and serverDir, so these paths are built from directories that already
    // exist.
    QString dbPath = dir.file(QStringLiteral("vexo.db"));
    QString serverDb = serverDir.file(QStringLiteral("server.db"));
    UpdateSite site;
    std::unique_ptr<Nginx> nginx;
    // Holds the main window; reset() closes it, which releases the database before the tests read
    // the file.
    test::AppWindow form;
    EventRecorder rec;

    QString baseUrl;
    // Empty by default; the environment hook hands it to the client as the system proxy.
    QString systemProxy;
    // What the recorded installer start reports back to the worker.
    bool startResult = true;
    std::function<void(update::UpdateEnvironment&)> adjust;
    std::function<QMessageBox::StandardButton(const MessageBox::Request&)> onBox;
    std::function<const char*(QDialog&)> onDialog;

    // Everything one or more runs saw; boxes and dialogs accumulate across runs, the captured
    // texts and progressMax are overwritten by capture().
    std::vector<MessageBox::Request> boxes;
    std::vector<SeenDialog> dialogs;
    QStringList installerStarts;
    QByteArray installerSeen;
    QString infoText, statusText;
    // -1 until a run's window is captured.
    int progressMax = -1;
    bool closedByTest = false;
    bool timedOut = false;
};

// Answers the questions by caption: Yes unless the caption is listed with No.
std::function<QMessageBox::StandardButton(const MessageBox::Request&)> answerNoTo(
    const QStringList& captions) {
    // Boxes without a Yes button, such as messages, get Ok; questions get No only when their
    // caption is listed exactly.
    return [captions](const MessageBox::Request& r) {
        if (!r.buttons.testFlag(QMessageBox::Yes))
            return QMessageBox::Ok;
        return captions.contains(r.caption) ? QMessageBox::No : QMessageBox::Yes;
    };
}

// Captions of the three questions; answerNoTo matches boxes by these exact strings.
const QString kNewProductsQuestion = QStringLiteral("База данных обновлена");
const QString kDbQuestion = QStringLiteral("Доступно обновление базы данных");
const QString kAppQuestion = QStringLiteral("Доступно обновление приложения");

// ---------------------------------------------------------------------------------------------

TEST_F(UpdateClientTest, WithoutSettingsFileTheSystemProxyCarriesEveryRequest) {
    // A squid without authentication shared between tests; its log keeps earlier tests' lines, so
    // only the part written after `before` is looked at.
    itest::Squid& squid = itest::sharedSquid(ProxyAuth::None);
    ASSERT_TRUE(squid.ok()) << squid.cacheLog().toStdString();
    publishServer();
    localHas(true, true);
    startSite();
    systemProxy = squid.hostPort();
    // Precondition: no settings file exists, so the system proxy is the only proxy source.
    ASSERT_FALSE(QFile::exists(settings::settingsFilePath(dir.path())));
    const QByteArray before = squid.accessLog();
    run();
    EXPECT_TRUE(closedByTest);
    EXPECT_EQ(infoLines(), (QStringList{kNoAppUpdate, kNoDbUpdate}));
    EXPECT_TRUE(boxes.empty());
    // The media check is the last request of the run, so the wait ends once its line appears.
    const QByteArray log = squidLog(squid, before.size(), [](const QByteArray& l) {
        return l.contains("vexodb_media_check_v2.php");
    });
    // Every request of the run went through squid to nginx and was answered there.
    for (const char* r :
         {"vexoapp_check.php", "vexodb_check_v2.php", "vexodb_media_check_v2.php"}) {
        EXPECT_EQ(requestsFor(log, r), 1) << r << "\n" << log.toStdString();
        EXPECT_EQ(requestsFor(nginx->accessLog(), r), 1) << r;
    }
    // A request through a proxy names the full origin URL, so this line shows the application
    // check went to nginx by way of squid.
    EXPECT_TRUE(log.contains(nginx->url(QStringLiteral("/ctlg/vexoapp_check.php?")).toLatin1()))
        << log.toStdString();
    // A line with "/200 " shows squid passed a successful answer on.
    EXPECT_TRUE(log.contains("/200 ")) << log.toStdString();
    // The log names the proxy it took from the system.
    EXPECT_TRUE(
        logLines().contains(QStringLiteral("THTTPThread::SetupProxy Port=%1").arg(squid.port())));
    EXPECT_TRUE(logLines().contains(QStringLiteral("THTTPThread::SetupProxy Source=desktop")));
    // The run used the system proxy without writing a settings file.
    EXPECT_FALSE(QFile::exists(settings::settingsFilePath(dir.path())));
}

TEST_F(UpdateClientTest, FreshDatabaseImportsBothPackagesAndReportsNewProducts) {
    publishServer(true);  // enciphered packages, "Data-state: encrypted"
    startSite();
    // Dumped before the run so the local tables can be compared with it afterwards.
    const TableDump server = dumpTables(serverDb);
    // No to the new-products question keeps the update window open, so the watcher closes it and
    // closedByTest is set.
    onBox = answerNoTo({kNewProductsQuestion});
    run();
    EXPECT_TRUE(closedByTest);
    // Both packages are needed on a fresh database, so the size in the question is the sum of the
    // two package bodies.
    const qint64 total = site.body(QStringLiteral("vexodb_v2.gzc")).size() +
                         site.body(QStringLiteral("vexodb_media_v2.gzc")).size();
    ASSERT_EQ(boxCaptions(), (QStringList{kDbQuestion, kNewProductsQuestion}));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Загрузить обновление базы данных?\nРазмер: ") +
                                 update::megabytes(total) + QStringLiteral(" Мб"));
    EXPECT_EQ(boxes[1].text, QStringLiteral("Показать список новых продуктов?"));
    // The update was asked for right after the window showed: the start-up's similar-code check
    // ran first, not inside the update window's loop while the run wrote the catalogue.
    const QStringList log = logLines();
    // Both lines must be present and in this order; a missing "Made" line fails at once.
    const qsizetype checked = log.indexOf(QStringLiteral("TMainForm::SimilarCodes Made"));
    const qsizetype started = log.indexOf(QStringLiteral("THTTPThread::Execute Started"));
    ASSERT_GE(checked, 0);
    EXPECT_LT(checked, started);
    const QString report = QStringLiteral(
        "База данных обновлена. Добавлено новых позиций:<br>&nbsp;&nbsp;&nbsp;<b>Фильтры</b> - "
        "1<br>");
    EXPECT_EQ(infoLines(), (QStringList{kNoAppUpdate, kDbDownloaded, report}));
    EXPECT_EQ(infoText, kNoAppUpdate + QStringLiteral("<br>") + kDbDownloaded +
                            QStringLiteral("<br>") + report + QStringLiteral("<br>"));
    // The bar: the download total, emptied after the media transfer, then the import's 100.
    const std::vector<qint64> r = ranges();
    // Each expected value may appear anywhere among the ranges, but the last one sent must be 0.
    EXPECT_NE(std::find(r.begin(), r.end(), total), r.end());
    EXPECT_NE(std::find(r.begin(), r.end(), 100), r.end());
    EXPECT_EQ(r.back(), 0);
    EXPECT_EQ(statusText, QString());
    // Closed before reading, so the dump's separate connection sees everything the run committed.
    form.reset();
    const TableDump after = dumpTables(dbPath);
    for (const QString& t :
         {QStringLiteral("confs"), QStringLiteral("conf_details"), QStringLiteral("products"),
          QStringLiteral("prod_groups"), QStringLiteral("prod_conf_group"),
          QStringLiteral("cross_brands"), QStringLiteral("cross_codes"), QStringLiteral("images")})
        EXPECT_EQ(after[t], server[t]) << t.toStdString();
    // In id order the media row comes first with checked NULL, then the catalogue row with checked
    // 1; both carry the new stamp and no version.
    EXPECT_EQ(after[QStringLiteral("updates")],
              (QStringList{QStringLiteral("%1|3|%2|<null>|<null>")
                               .arg(QString::fromLatin1(site.mediaHash()))
                               .arg(kVerTs),
                           QStringLiteral("%1|1|%2|<null>|1")
                               .arg(QString::fromLatin1(site.catalogueHash()))
                               .arg(kVerTs)}));
    EXPECT_EQ(integrityCheck(dbPath), QStringLiteral("ok"));
}

TEST_F(UpdateClientTest, AnsweringYesToNewProductsShowsTheResultsPage) {
    publishServer();
    startSite();
    run();
    // Yes to the new-products question makes the main window show its results page and close the
    // update window, so the watcher never clicks.
    EXPECT_FALSE(closedByTest);  // the main window closed the update window
    EXPECT_EQ(boxCaptions(), (QStringList{kDbQuestion, kNewProductsQuestion}));
    EXPECT_EQ(rec.mainMessages, (std::vector<int>{ShowUpdateResults}));
    EXPECT_EQ(form->findChild<QStackedWidget*>(QString::fromLatin1(kMainPages))
                  ->currentWidget()
                  ->objectName(),
              QString::fromLatin1(kUpdateResultsPage));
    // The results page is current and no update window remains open.
    EXPECT_FALSE(form->isUpdateWindowOpen());
}

TEST_F(UpdateClientTest, BothHashesCurrentNeedNoDownload) {
    publishServer();
    // Both hashes already match, so no question is asked and no package is fetched.
    localHas(true, true);
    startSite();
    const TableDump before = dumpTables(dbPath);
    run();
    EXPECT_TRUE(closedByTest);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(infoLines(), (QStringList{kNoAppUpdate, kNoDbUpdate}));
    EXPECT_EQ(requestsFor(nginx->accessLog(), "gzc"), 0);
    form.reset();
    EXPECT_EQ(dumpTables(dbPath), before);
}

TEST_F(UpdateClientTest, OnlyChangedMediaIsDownloadedAndImportedInHalfTheRange) {
    publishServer();
    // Only the catalogue is current, so the media package alone is offered and downloaded.
    localHas(true, false);
    startSite();
    const TableDump before = dumpTables(dbPath);
    const TableDump server = dumpTables(serverDb);
    run();
    EXPECT_TRUE(closedByTest);
    const qint64 mediaSize = site.body(QStringLiteral("vexodb_media_v2.gzc")).size();
    ASSERT_EQ(boxCaptions(), QStringList{kDbQuestion});
    EXPECT_EQ(boxes[0].text, QStringLiteral("Загрузить обновление базы данных?\nРазмер: ") +
                                 update::megabytes(mediaSize) + QStringLiteral(" Мб"));
    EXPECT_EQ(requestsFor(nginx->accessLog(), "vexodb_media_v2.gzc"), 1);
    // The catalogue package is never requested.
    EXPECT_EQ(requestsFor(nginx->accessLog(), "vexodb_v2.gzc"), 0);
    const std::vector<qint64> r = ranges();
    EXPECT_NE(std::find(r.begin(), r.end(), mediaSize), r.end());
    // One package's import uses half of the import range: 50 appears among the ranges and 100
    // never does.
    EXPECT_NE(std::find(r.begin(), r.end(), 50), r.end());
    EXPECT_EQ(std::find(r.begin(), r.end(), 100), r.end());
    EXPECT_EQ(infoLines(), (QStringList{kNoAppUpdate, kDbDownloaded}));
    form.reset();
    const TableDump after = dumpTables(dbPath);
    EXPECT_EQ(after[QStringLiteral("images")], server[QStringLiteral("images")]);
    EXPECT_NE(after[QStringLiteral("images")], before[QStringLiteral("images")]);
    EXPECT_EQ(after[QStringLiteral("products")], before[QStringLiteral("products")]);
    // Two rows: the catalogue row localHas wrote and, after it in id order, the new media row.
    ASSERT_EQ(after[QStringLiteral("updates")].size(), 2);
    EXPECT_EQ(after[QStringLiteral("updates")][1], QStringLiteral("%1|3|%2|<null>|<null>")
                                                       .arg(QString::fromLatin1(site.mediaHash()))
                                                       .arg(kVerTs));
}

TEST_F(UpdateClientTest, AnswerNoDownloadsAndRecordsNothing) {
    publishServer();
    startSite();
    const TableDump before = dumpTables(dbPath);
    // Declining the download question leaves the window open with the declined line, and nothing
    // is fetched or written.
    onBox = answerNoTo({kDbQuestion});
    run();
    EXPECT_TRUE(closedByTest);
    EXPECT_EQ(boxCaptions(), QStringList{kDbQuestion});
    EXPECT_EQ(infoLines(), (QStringList{kNoAppUpdate, kDbDeclined}));
    EXPECT_EQ(requestsFor(nginx->accessLog(), "gzc"), 0);
    form.reset();
    EXPECT_EQ(dumpTables(dbPath), before);
}

// ---------------------------------------------------------------------------------------------
// Proxy authentication

struct AuthCase {
    // One proxy authentication scheme for the squid under test; the name labels the instance.
    const char* name;
    ProxyAuth auth;
};
// gtest prints the parameter by this name in failure messages.
void PrintTo(const AuthCase& c, std::ostream* os) {
    *os << c.name;
}

class ProxyAuthTest : public UpdateClientTest, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(ProxyAuthTest, ChallengeWithoutStoredUserAsksAndTheNewPassSucceeds) {
    // A squid per scheme, shared with other tests that ask for the same scheme.
    itest::Squid& squid = itest::sharedSquid(GetParam().auth);
    ASSERT_TRUE(squid.ok()) << squid.cacheLog().toStdString();
    publishServer();
    localHas(true, true);
    startSite();
    systemProxy = squid.hostPort();
    // Only the proxy credentials dialog is filled in and confirmed; any other dialog is cancelled,
    // which would end the run early.
    onDialog = [](QDialog& d) {
        if (d.objectName() != QLatin1String(kProxyAuthDialog))
            return kCancelButton;
        d.findChild<QLineEdit*>(QString::fromLatin1(kProxyUserInput))->setText(itest::kProxyUser);
        d.findChild<QLineEdit*>(QString::fromLatin1(kProxyPasswordInput))
            ->setText(itest::kProxyPassword);
        return kOkButton;
    };
    const QByteArray before = squid.accessLog();
    run();
    EXPECT_TRUE(closedByTest);
    // Exactly one credentials dialog: after the new user and password the second pass needs no
    // further questions.
    EXPECT_EQ(dialogNames(), QStringList{QString::fromLatin1(kProxyAuthDialog)});
    EXPECT_TRUE(boxes.empty());
    // The first pass ended at the application check; the second went all the way.
    EXPECT_EQ(infoLines(), (QStringList{kNoAppUpdate, kNoDbUpdate}));
    // The challenge of the last request is logged before its answer: wait for the answer.
    const QByteArray log = squidLog(squid, before.size(), [](const QByteArray& l) {
        for (const QByteArray& line : l.split('\n'))
            if (line.contains("vexodb_media_check_v2.php") && line.contains("/200 "))
                return true;
        return false;
    });
    // At least one request was challenged with 407 before the credentials were known.
    EXPECT_TRUE(log.contains("/407 ")) << log.toStdString();
    // Each check reached nginx once: the challenged attempt stopped at squid and only the
    // authenticated one was passed on.
    for (const char* r : {"vexoapp_check.php", "vexodb_check_v2.php", "vexodb_media_check_v2.php"})
        EXPECT_EQ(requestsFor(nginx->accessLog(), r), 1) << r;
    bool authenticated = false;
    // squid logs the user as a field separated by blanks, so this finds the successful media check
    // made under that user.
    for (const QByteArray& line : log.split('\n'))
        if (line.contains("vexodb_media_check_v2.php") && line.contains("/200 ") &&
            line.contains(" " + itest::kProxyUser.toUtf8() + " "))
            authenticated = true;
    EXPECT_TRUE(authenticated) << log.toStdString();

    // Saved for the next runs, the password protected.
    const QString ini = settings::settingsFilePath(dir.path());
    const QByteArray text = readFile(ini);
    EXPECT_TRUE(text.contains("Username=" + itest::kProxyUser.toUtf8())) << text.toStdString();
    // Neither the password itself nor its hex form, compared case-insensitively, appears in the
    // file.
    EXPECT_FALSE(text.contains(itest::kProxyPassword.toUtf8()));
    EXPECT_FALSE(text.toUpper().contains(itest::kProxyPassword.toUtf8().toHex().toUpper()));
    settings::ProxySettings saved;
    // Loading gives the plain password back, so the stored form can be reversed by the program
    // itself.
    settings::loadProxySettings(dir.path(), saved);
    EXPECT_EQ(saved.username, itest::kProxyUser);
    EXPECT_EQ(saved.password, itest::kProxyPassword);
    EXPECT_TRUE(saved.useProxy);
    EXPECT_TRUE(saved.proxyAuto);
    // Never logged.
    EXPECT_FALSE(logLines().join(QLatin1Char('\n')).contains(itest::kProxyPassword));
    // The log names the user but the password line must never appear in any entry.
    EXPECT_TRUE(logLines().contains(QStringLiteral("THTTPThread::SetupProxy Username=vexo")));
}

// Each scheme runs as its own test named after AuthCase::name.
INSTANTIATE_TEST_SUITE_P(Schemes, ProxyAuthTest,
                         ::testing::Values(AuthCase{"Basic", ProxyAuth::Basic},
                                           AuthCase{"Digest", ProxyAuth::Digest},
                                           // An office proxy that offers NTLM before Basic.
                                           AuthCase{"NtlmAndBasic", ProxyAuth::NtlmAndBasic}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateClientTest, ProxySchemeTheClientCannotAnswerGivesTheNetworkQuestion) {
    publishServer();
    startSite();
    // A "proxy" that demands NTLM for everything.
    Nginx proxy(QStringLiteral(
        "        location / { add_header Proxy-Authenticate NTLM always; return 407; }\n"));
    ASSERT_TRUE(proxy.ok()) << proxy.errorLog().toStdString();
    systemProxy = QStringLiteral("127.0.0.1:%1").arg(proxy.port());
    run();
    // No credentials dialog appears; the network question is answered with the driver's default
    // Cancel.
    EXPECT_FALSE(closedByTest);  // "Отмена" closed the window
    ASSERT_EQ(dialogNames(), QStringList{QString::fromLatin1(kNetworkErrorDialog)});
    EXPECT_EQ(dialogs[0].title, kNoConnection);
    EXPECT_EQ(dialogs[0].label, kNoConnectionText);
    EXPECT_TRUE(boxes.empty());
    // The request reached the fake proxy once and never got through to the real server.
    EXPECT_EQ(requestsFor(proxy.accessLog(), "vexoapp_check.php"), 1);
    EXPECT_EQ(requestsFor(nginx->accessLog(), "vexoapp_check.php"), 0);
}

// ---------------------------------------------------------------------------------------------
// Network failures

TEST_F(UpdateClientTest, SocketErrorSettingsOkStartsANewPass) {
    publishServer();
    localHas(true, true);
    startSite();
    // The system proxy points at a port where nobody listens; the user switches to direct.
    systemProxy = QStringLiteral("127.0.0.1:%1").arg(itest::freePort());
    // Ok in the network question opens the proxy settings dialog, where the direct connection is
    // chosen and confirmed.
    onDialog = [](QDialog& d) {
        if (d.objectName() == QLatin1String(kNetworkErrorDialog))
            return kOkButton;
        d.findChild<QRadioButton*>(QString::fromLatin1(kDirectConnection))->click();
        return kOkButton;
    };
    run();
    EXPECT_TRUE(closedByTest);
    ASSERT_EQ(dialogNames(), (QStringList{QString::fromLatin1(kNetworkErrorDialog),
                                          QString::fromLatin1(kProxySettingsDialog)}));
    EXPECT_EQ(dialogs[0].title, kNoConnection);
    // The socket kind's text ends with a blank.
    EXPECT_EQ(dialogs[0].label, kNoConnectionText + QLatin1Char(' '));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(infoLines(), (QStringList{kNoAppUpdate, kNoDbUpdate}));
    // Only the second pass reached nginx; the first never got past the dead proxy.
    EXPECT_EQ(requestsFor(nginx->accessLog(), "vexoapp_check.php"), 1);
    settings::ProxySettings saved;
    settings::loadProxySettings(dir.path(), saved);
    // Choosing direct was saved: no proxy, and no automatic proxy either.
    EXPECT_FALSE(saved.useProxy);
    EXPECT_FALSE(saved.proxyAuto);
    // The second pass was set up for a direct connection.
    EXPECT_TRUE(logLines().contains(QStringLiteral("THTTPThread::SetupProxy UseProxy=false")));
    EXPECT_TRUE(logLines().contains(QStringLiteral("THTTPThread::SetupProxy Source=none")));
}

TEST_F(UpdateClientTest, CancelInTheNetworkQuestionClosesTheWindow) {
    publishServer();
    // No site is started: the base URL points at a port where nothing listens, so the first
    // request fails.
    baseUrl = QStringLiteral("http://127.0.0.1:%1/ctlg/").arg(itest::freePort());
    run();
    EXPECT_FALSE(closedByTest);
    EXPECT_EQ(dialogNames(), QStringList{QString::fromLatin1(kNetworkErrorDialog)});
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(form->isUpdateWindowOpen());
    // The update window was destroyed, not just hidden.
    EXPECT_EQ(form->findChild<UpdateWindow*>(), nullptr);
    // The main window is the active one again: its keys work without a click.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), form.get());
}

TEST_F(UpdateClientTest, NotFoundCheckGivesTheNetworkQuestion) {
    publishServer();
    // Only the media check answers 404; the two checks before it succeed.
    site.setDirectives(QStringLiteral("vexodb_media_check_v2.php"), QStringLiteral("return 404;"));
    startSite();
    const TableDump before = dumpTables(dbPath);
    run();
    EXPECT_FALSE(closedByTest);
    ASSERT_EQ(dialogNames(), QStringList{QString::fromLatin1(kNetworkErrorDialog)});
    EXPECT_EQ(dialogs[0].label, kNoConnectionText);
    // A 404 counts as a connection failure, so no box about the data format is shown.
    EXPECT_TRUE(boxes.empty());  // not a data-format message
    // The application check had already succeeded, so its line is the only info line.
    EXPECT_EQ(infoLines(), QStringList{kNoAppUpdate});
    form.reset();
    EXPECT_EQ(dumpTables(dbPath), before);
}

// A check answer as the maker serves it: signed and current.
QByteArray signedAnswer(const char* name, const QByteArray& body) {
    // Signs with the build's signing key, so the client accepts the answer as coming from the real
    // server.
    return itest::currentAnswer(QString::fromLatin1(name), body, itest::buildSigningKey());
}

TEST_F(UpdateClientTest, PackageCutMidTransferLeavesTheCatalogueIntact) {
    const itest::CatalogueDocuments docs = itest::exportDocuments(serverDb);
    const QByteArray catalogue = itest::makePackage(docs.catalogueXml, false);
    const QByteArray media = itest::makePackage(docs.mediaXml, false);
    auto ok = [](const QByteArray& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    };
    // The catalogue package announces its full length but only half of it arrives.
    const QByteArray cut =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
        "Content-Length: " +
        QByteArray::number(catalogue.size()) + "\r\nConnection: close\r\n\r\n" +
        catalogue.left(catalogue.size() / 2);
    // Each request path is answered with its canned response; the check answers describe exactly
    // these package bytes and sizes.
    itest::RawHttpServer server({
        {"vexoapp_check.php", ok(signedAnswer("vexoapp_check.php", "00 1700000000 0 1.0.0.44"))},
        {"vexodb_check_v2.php",
         ok(signedAnswer(
             "vexodb_check_v2.php",
             itest::checkBody(itest::packageIdentity(update::PackageKind::Catalogue, catalogue,
                                                     kVerTs, itest::buildSigningKey()),
                              kVerTs, catalogue.size())))},
        {"vexodb_media_check_v2.php",
         ok(signedAnswer("vexodb_media_check_v2.php",
                         itest::checkBody(itest::packageIdentity(update::PackageKind::Media, media,
                                                                 kVerTs, itest::buildSigningKey()),
                                          kVerTs, media.size())))},
        {"vexodb_media_v2.gzc", ok(media)},
        {"vexodb_v2.gzc", cut},
    });
    baseUrl = server.url(QStringLiteral("/ctlg/"));
    const TableDump before = dumpTables(dbPath);
    run();
    // Observed: a cut body is a receive failure (socket kind): the network question, and the
    // run ends on "Отмена" before anything is imported.
    EXPECT_FALSE(closedByTest);
    // The download was offered and accepted before the cut transfer failed.
    EXPECT_EQ(boxCaptions(), QStringList{kDbQuestion});
    ASSERT_EQ(dialogNames(), QStringList{QString::fromLatin1(kNetworkErrorDialog)});
    EXPECT_EQ(dialogs[0].label, kNoConnectionText + QLatin1Char(' '));
    EXPECT_FALSE(infoLines().contains(kDbDownloaded));
    form.reset();
    EXPECT_EQ(dumpTables(dbPath), before);
    // The failed run left the file sound as well as unchanged.
    EXPECT_EQ(integrityCheck(dbPath), QStringLiteral("ok"));
}

// Both packages are enciphered but only one check announces it in the expected case.
TEST_F(UpdateClientTest, DataStateInOtherCaseIsNotTakenAsEnciphered) {
    const itest::CatalogueDocuments docs = itest::exportDocuments(serverDb);
    site.putApplicationCheck();
    // Both enciphered; the catalogue's check says "Encrypted", the media's "encrypted".
    site.putPackages(itest::makePackage(docs.catalogueXml, true),
                     itest::makePackage(docs.mediaXml, true), kVerTs, "Encrypted", "encrypted");
    startSite();
    const TableDump before = dumpTables(dbPath);
    const TableDump server = dumpTables(serverDb);
    run();
    EXPECT_TRUE(closedByTest);
    // The catalogue's check says "Encrypted", which the client does not take as enciphered, so its
    // bytes are unpacked as plain and fail with the decode error.
    ASSERT_EQ(boxCaptions(), (QStringList{kDbQuestion, QStringLiteral("Сообщение")}));
    EXPECT_EQ(boxes[1].text, kDecodeError);
    form.reset();
    const TableDump after = dumpTables(dbPath);
    // The media package still went in; the catalogue stayed as it was.
    EXPECT_EQ(after[QStringLiteral("images")], server[QStringLiteral("images")]);
    EXPECT_EQ(after[QStringLiteral("products")], before[QStringLiteral("products")]);
    // The media package still went in and is the only new row; the catalogue row was never
    // written.
    EXPECT_EQ(after[QStringLiteral("updates")],
              QStringList{QStringLiteral("%1|3|%2|<null>|<null>")
                              .arg(QString::fromLatin1(site.mediaHash()))
                              .arg(kVerTs)});
}

// A way to spoil the catalogue package and the caption of the box that reports that failure.
struct CorruptCase {
    const char* name;
    std::function<QByteArray(const QByteArray& xml)> package;
    const char* caption;  // of the box that reports it
};
void PrintTo(const CorruptCase& c, std::ostream* os) {
    *os << c.name;
}

class CorruptPackageTest : public UpdateClientTest,
                           public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptPackageTest, LeavesTheCatalogueAsItWas) {
    const itest::CatalogueDocuments docs = itest::exportDocuments(serverDb);
    site.putApplicationCheck();
    // The media package is plain, and localHas marks it current, so only the spoiled catalogue is
    // downloaded.
    site.putPackages(GetParam().package(docs.catalogueXml),
                     itest::makePackage(docs.mediaXml, false), kVerTs);
    localHas(false, true);  // only the catalogue is needed
    startSite();
    const TableDump before = dumpTables(dbPath);
    run();
    EXPECT_TRUE(closedByTest);
    // Each kind of corruption is reported under its own caption after the download question.
    ASSERT_EQ(boxCaptions(), (QStringList{kDbQuestion, QString::fromUtf8(GetParam().caption)}));
    form.reset();
    EXPECT_EQ(dumpTables(dbPath), before);
    EXPECT_EQ(integrityCheck(dbPath), QStringLiteral("ok"));
}

// XORs every seventh byte from offset 20 while staying clear of the last 8 bytes; in a 100-byte
// package bytes 20, 27, …, 90 are flipped.
QByteArray flipDeflate(const QByteArray& xml) {
    QByteArray p = itest::makePackage(xml, false);
    for (qsizetype i = 20; i < p.size() - 8; i += 7)
        p[i] = static_cast<char>(p[i] ^ 0x5A);
    return p;
}
// The package holds only the first two thirds of the document: 900 bytes of XML become 600.
QByteArray cutDocument(const QByteArray& xml) {
    return itest::makePackage(xml.left(xml.size() * 2 / 3), false);
}
QByteArray duplicateLastRow(const QByteArray& xml) {
    // The last table's first row once more, right at the end: the import fails on its last
    // statement, after every other table has been replaced inside the transaction.
    QByteArray x = xml;
    const qsizetype table = x.lastIndexOf("<cross_codes");
    const qsizetype from = x.indexOf("<row", table);
    // Adding 6, the length of "</row>", makes the copied span end with the row's closing tag.
    const qsizetype to = x.indexOf("</row>", from) + 6;
    x.insert(x.lastIndexOf("</cross_codes>"), x.mid(from, to - from));
    return itest::makePackage(x, false);
}

// Each case is named after CorruptCase::name.
INSTANTIATE_TEST_SUITE_P(Packages, CorruptPackageTest,
                         ::testing::Values(CorruptCase{"CorruptDeflate", flipDeflate, "Сообщение"},
                                           CorruptCase{"CutDocument", cutDocument, "Ошибка данных"},
                                           CorruptCase{"DuplicateRowAtTheEnd", duplicateLastRow,
                                                       "Ошибка SQL"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Application update

class InstallerTest : public UpdateClientTest {
protected:
    // Publishes the catalogue, the installer and an application check announcing it; localHas
    // makes the database current, so only the application update is in play.
    void publishInstaller(const QByteArray& installer, const QString& signature,
                          const QString& directives = {}) {
        publishServer();
        site.put(QStringLiteral("vexosetup_nodb.exe"), installer, directives);
        // The check answer's first token is the given signature, then a stamp, the installer's
        // byte count and the announced version.
        site.put(QStringLiteral("vexoapp_check.php"), signature.toLatin1() + " 1717000000 " +
                                                          QByteArray::number(installer.size()) +
                                                          " 1.0.0.45");
        localHas(true, true);
        // The client checks installer signatures against the key pair generated for this test.
        adjust = [this](update::UpdateEnvironment& env) {
            env.dist.installerPublicKey = keys.publicHex;
        };
    }
    // Seeded with 7, so the same size always gives the same bytes and a signature can be made for
    // them up front.
    QByteArray installer(int size) const {
        QByteArray b(size, '\0');
        std::mt19937 rng(7);
        for (char& c : b)
            c = static_cast<char>(rng());
        return b;
    }
    // A fresh key pair for each test; its private half signs releases and its public half goes to
    // the client.
    update::InstallerKeyPair keys = update::generateInstallerKeyPair();
};

TEST_F(InstallerTest, SignedInstallerIsStartedRecordedAndTheProgramCloses) {
    const QByteArray exe = installer(200000);
    publishInstaller(
        exe, update::signInstallerRelease(exe, QStringLiteral("1.0.0.45"), keys.privatePem));
    startSite();
    run();
    EXPECT_FALSE(closedByTest);
    ASSERT_EQ(boxCaptions(), (QStringList{kAppQuestion, QStringLiteral("Сообщение")}));
    // The size is shown in megabytes: 200000 / 1048576 is about 0.1907, shown as 0.19.
    EXPECT_EQ(boxes[0].text, QStringLiteral("Загрузить обновление приложения?\nРазмер: 0.19 Мб"));
    EXPECT_EQ(boxes[1].text, QStringLiteral("Приложение будет закрыто для обновления. Следуйте "
                                            "процессу инсталляции для обновления программного "
                                            "обеспечения."));
    // Exactly one start, with the saved installer whose bytes equal what was published.
    ASSERT_EQ(installerStarts, QStringList{installerPath()});
    EXPECT_EQ(installerSeen, exe);
    EXPECT_EQ(rec.mainMessages, (std::vector<int>{CloseForInstaller}));
    EXPECT_FALSE(form->isVisible());  // the main window closed itself for the installer
    EXPECT_FALSE(form->isUpdateWindowOpen());
    EXPECT_EQ(infoLines(),
              QStringList{QStringLiteral("Обновление программного обеспечения загружено")});
    // After the application download the database check is never started.
    EXPECT_FALSE(statuses().contains(QStringLiteral("Проверка обновления базы данных...")));
    const QString sig =
        update::signInstallerRelease(exe, QStringLiteral("1.0.0.45"), keys.privatePem);
    form.reset();
    EXPECT_EQ(dumpTables(dbPath)[QStringLiteral("updates")].last(),
              QStringLiteral("%1|2|1717000000|10045|<null>").arg(sig));
}

TEST_F(InstallerTest, BadSignatureNeverStartsAndRecordsNothing) {
    const QByteArray exe = installer(50000);
    QByteArray other = exe;
    // One bit flipped at byte 100 of a copy: the signature covers different bytes from the ones
    // served.
    other[100] = static_cast<char>(other[100] ^ 1);
    publishInstaller(
        exe, update::signInstallerRelease(other, QStringLiteral("1.0.0.45"), keys.privatePem));
    startSite();
    const TableDump before = dumpTables(dbPath);
    run();
    EXPECT_TRUE(closedByTest);
    ASSERT_EQ(boxCaptions(), (QStringList{kAppQuestion, QStringLiteral("Ошибка")}));
    // The error message ends with the support address.
    EXPECT_TRUE(boxes[1].text.endsWith(kSupport)) << boxes[1].text.toStdString();
    EXPECT_TRUE(installerStarts.isEmpty());
    EXPECT_TRUE(rec.mainMessages.empty());
    EXPECT_TRUE(form->isVisible());
    // The downloaded installer is not left behind.
    EXPECT_FALSE(QFile::exists(installerPath()));
    form.reset();
    EXPECT_EQ(dumpTables(dbPath), before);
}

// The maker's genuine installer of an older release, replayed to a newer program whose digits
// without points are fewer (1.0.1.0 is 1010, 1.0.0.45 is 10045), is never offered; nor is a
// release whose check answer carries no signature. Neither is downloaded.
TEST_F(InstallerTest, AnOlderReleaseOrAnUnsignedAnnouncementIsNeverDownloaded) {
    const QByteArray exe = installer(50000);
    // Running a release whose points-removed digits are fewer than the offered one's, and an
    // announcement whose first token is a plain package hash instead of a signature.
    const struct {
        const char* name;
        QString running;
        QByteArray token1;
        QStringList boxes;
    } cases[] = {
        {"an older release",
         QStringLiteral("1.0.1.0"),
         update::signInstallerRelease(exe, QStringLiteral("1.0.0.45"), keys.privatePem).toLatin1(),
         {}},
        {"no signature",
         QStringLiteral("1.0.0.44"),
         itest::packageHash(exe),
         {QStringLiteral("Ошибка")}},
    };
    // Each case publishes again, restarts nginx and runs with a fresh window; boxes are cleared at
    // the end so the next case starts empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publishInstaller(exe, QString::fromLatin1(c.token1));
        adjust = [this, &c](update::UpdateEnvironment& env) {
            env.dist.installerPublicKey = keys.publicHex;
            // The running version the client compares against comes from the case.
            env.localVersion = [&c] { return c.running; };
        };
        startSite();
        const TableDump before = dumpTables(dbPath);
        run();
        EXPECT_EQ(boxCaptions(), c.boxes);
        // The installer was never requested from the server in either case.
        EXPECT_EQ(requestsFor(nginx->accessLog(), "vexosetup_nodb.exe"), 0);
        EXPECT_TRUE(installerStarts.isEmpty());
        if (c.boxes.isEmpty()) {
            EXPECT_EQ(infoLines().value(0),
                      QStringLiteral("Программное обеспечение в обновлении не нуждается"));
        }
        form.reset();
        EXPECT_EQ(dumpTables(dbPath), before);
        boxes.clear();
    }
}

TEST_F(InstallerTest, ClosingDuringASlowDownloadStopsAtOnceAndLeavesNoFile) {
    // At 16 KiB per second, 400000 bytes take about 400000 / 16384 ≈ 24.4 s.
    const int size = 400000;
    const QByteArray exe = installer(size);
    // About 25 s at this rate: a close that waited for the transfer would show.
    publishInstaller(exe,
                     update::signInstallerRelease(exe, QStringLiteral("1.0.0.45"), keys.privatePem),
                     QStringLiteral("limit_rate 16k;"));
    startSite();
    qint64 closeMs = -1;
    bool downloading = false;
    // The current status tells whether the application download is under way; the first progress
    // above zero during it triggers one close.
    rec.onEvent = [&](const SeenEvent& e, UpdateWindow* w) {
        if (e.type == StatusText)
            downloading = e.text == QStringLiteral("Загрузка обновления приложения...");
        if (downloading && e.type == Progress && e.value > 0 && closeMs < 0) {
            // Set to 0 before the click so no later event schedules a second one; -1 after the run
            // means no close happened.
            closeMs = 0;
            // The click is posted to the window's event loop rather than made inside the
            // recorder's callback, and is skipped if the window is gone by then.
            QTimer::singleShot(0, w, [w, &closeMs] {
                QElapsedTimer t;
                t.start();
                control<QPushButton>(*w, kUpdateButton)->click();  // "Прервать"
                closeMs = t.elapsed();
            });
        }
    };
    run();
    rec.onEvent = nullptr;
    EXPECT_FALSE(closedByTest);
    EXPECT_GE(closeMs, 0);  // the close happened; how fast is measured by bench_cancel
    EXPECT_EQ(boxCaptions(), QStringList{kAppQuestion});  // no message after the close
    EXPECT_TRUE(installerStarts.isEmpty());
    EXPECT_FALSE(QFile::exists(installerPath()));
    // nginx saw the client go before the body was sent.
    QByteArray line;
    // nginx writes the access line when the transfer ends, so its log is polled, up to 500 times
    // 10 ms apart.
    for (int i = 0; i < 500 && line.isEmpty(); ++i) {
        for (const QByteArray& l : nginx->accessLog().split('\n'))
            if (l.contains("vexosetup_nodb.exe"))
                line = l;
        if (line.isEmpty())
            QThread::msleep(10);
    }
    ASSERT_FALSE(line.isEmpty());
    // Split at double quotes, the text after the request field holds status and sent bytes
    // separated by a blank.
    const QList<QByteArray> fields = line.split('"');
    ASSERT_GE(fields.size(), 3);
    const QList<QByteArray> statusAndBytes = fields[2].trimmed().split(' ');
    ASSERT_EQ(statusAndBytes.size(), 2) << line.toStdString();
    // Fewer bytes than the installer's size were sent, so the transfer stopped early.
    EXPECT_LT(statusAndBytes[1].toLongLong(), size) << line.toStdString();
    form.reset();
    // Only the two rows localHas wrote: the interrupted download recorded nothing.
    EXPECT_EQ(dumpTables(dbPath)[QStringLiteral("updates")].size(), 2);
}

// ---------------------------------------------------------------------------------------------
// Closing the window anywhere in a full run

TEST_F(UpdateClientTest, ClosingAtRandomPointsLeavesTheCatalogueIntact) {
    publishServer();
    startSite();
    // A copy of the untouched database restored before each random run.
    const QString pristine = serverDir.file(QStringLiteral("pristine.db"));
    ASSERT_TRUE(QFile::copy(dbPath, pristine));
    const TableDump before = dumpTables(pristine);
    onBox = answerNoTo({kNewProductsQuestion});

    // The whole run once, for the state after and the number of messages it posts.
    run();
    ASSERT_TRUE(closedByTest);
    // The number of reports in a whole run bounds the point at which a random close is aimed.
    const size_t fullRun = rec.events.size();
    form.reset();
    const TableDump after = dumpTables(dbPath);
    // The full run must change something, or the checks below could not tell the two states apart.
    ASSERT_NE(after, before);

    // A fixed seed makes the random close points the same on every run of the test.
    std::mt19937 rng(20240611);
    int closedEarly = 0;
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(QFile::remove(dbPath));
        ASSERT_TRUE(QFile::copy(pristine, dbPath));
        // The close is aimed at one of the full run's reports, 1 to fullRun, and fires 0 to 12 ms
        // after it.
        const size_t at = std::uniform_int_distribution<size_t>(1, fullRun)(rng);
        const int delayMs = std::uniform_int_distribution<int>(0, 12)(rng);
        bool closed = false;
        // Fires on the chosen report only; reports after it do nothing.
        rec.onEvent = [&](const SeenEvent&, UpdateWindow* w) {
            if (rec.events.size() != at)
                return;
            QTimer::singleShot(delayMs, w, [w, &closed] {
                // A window already closed, for instance because the run ended, is left alone.
                if (!w->isVisible())
                    return;
                closed = true;
                control<QPushButton>(*w, kUpdateButton)->click();
            });
        };
        boxes.clear();
        run();
        rec.onEvent = nullptr;
        // Counts runs where the random click fired and the watcher had not already closed the
        // window itself.
        if (closed && !closedByTest)
            ++closedEarly;
        // The connection is left as every writer expects it: inside a transaction.
        EXPECT_FALSE(form.session().database().connection().autoCommit());

        form.reset();
        // Each table holds what it held before or what the full run leaves, nothing between.
        const TableDump now = dumpTables(dbPath);
        // `updates` is skipped here and checked below by its leading rows.
        for (const QString& t : kTables) {
            if (t == QLatin1String("updates"))
                continue;
            EXPECT_TRUE(now[t] == before[t] || now[t] == after[t]) << t.toStdString();
        }
        // `updates` is written after the imports, one committed step at a time: its rows are a
        // leading part of the full run's rows (a catalogue row may still wait for its check).
        const QStringList rows = now[QStringLiteral("updates")];
        const QStringList full = after[QStringLiteral("updates")];
        // Sections 0 to 3 keep hash, type, stamp and version and drop `checked`: "h|1|ts|<null>|1"
        // compares as "h|1|ts|<null>".
        ASSERT_LE(rows.size(), full.size());
        for (int r = 0; r < rows.size(); ++r)
            EXPECT_EQ(rows[r].section(QLatin1Char('|'), 0, 3),
                      full[r].section(QLatin1Char('|'), 0, 3));
        EXPECT_EQ(integrityCheck(dbPath), QStringLiteral("ok"));
        // The program still works on it: a new main window opens the catalogue.
        openForm();
        // Opening and closing a new main window shows the catalogue still opens after the
        // interrupted run.
        form.reset();
    }
    // At least one of the 24 runs must have been closed before it finished, or the test proved
    // nothing.
    EXPECT_GT(closedEarly, 0);
}

QByteArray duplicateLastRow(const QByteArray& xml);

// A close that lands in the compaction after an import must leave the main window's connection
// as every writer expects it: inside a transaction, so that the next import is still one
// transaction that a failure rolls back whole.
TEST_F(UpdateClientTest, ClosingDuringCompactionKeepsTheNextImportAtomic) {
    publishServer();
    startSite();
    // Padding makes the compaction last long enough to close the window in the middle of it.
    test::execSql(
        dbPath,
        QStringLiteral("create table padding (b blob);"
                       "insert into padding select randomblob(1048576) from (with recursive "
                       "c(x) as (select 1 union all select x + 1 from c where x < 48) select x "
                       "from c);"));
    // Kept so each attempt starts from the same padded file, 48 rows of randomblob(1048576), about
    // 48 MiB.
    const QString padded = serverDir.file(QStringLiteral("padded.db"));
    ASSERT_TRUE(QFile::copy(dbPath, padded));
    onBox = answerNoTo({kNewProductsQuestion});
    // On a loaded machine the window may see the message only after the compaction: try again
    // (bounded) until the close has landed in it, as the run's log tells.
    bool landed = false;
    // At most 6 attempts; each starts with a fresh main window and a fresh copy of the padded
    // file.
    for (int attempt = 0; attempt < 6 && !landed; ++attempt) {
        form.reset();
        QFile::remove(dbPath);
        ASSERT_TRUE(QFile::copy(padded, dbPath));
        int lastType = 0;
        bool closing = false;
        // Two waiting reports in a row mark the start of compaction; the close is scheduled once.
        rec.onEvent = [&](const SeenEvent& e, UpdateWindow* w) {
            // The waiting bar twice in a row: the import has ended and the compaction begins.
            if (e.type == ShowWaiting && lastType == ShowWaiting && !closing) {
                closing = true;
                QTimer::singleShot(0, w, [w] { control<QPushButton>(*w, kUpdateButton)->click(); });
            }
            lastType = e.type;
        };
        run();
        rec.onEvent = nullptr;
        ASSERT_TRUE(closing);
        // The close landed in the compaction only when the run logged an SqlError exception.
        landed =
            logLines().contains(QStringLiteral("THTTPThread::Execute Exception class=SqlError"));
    }
    ASSERT_TRUE(landed) << "the close never landed in the compaction";
    EXPECT_FALSE(form.session().database().connection().autoCommit())
        << "the connection was left in auto-commit mode";
    // Ends the session's open transaction, so the separate read-only connection below sees the
    // imported rows.
    form.session().database().connection().commit();
    const TableDump imported = dumpTables(dbPath);
    // The first run's import is complete: products match the server.
    ASSERT_EQ(imported[QStringLiteral("products")],
              dumpTables(serverDb)[QStringLiteral("products")]);

    // The next run in the same session brings a catalogue whose import fails on its very last
    // row: nothing of it may stay.
    const QString other = serverDir.file(QStringLiteral("fixture.db"));
    // The fixture catalogue exported with its last table's first row duplicated, so its import
    // fails on the final statement; the media package is served again unchanged.
    test::makeFixtureCatalogue(other);
    site.putPackages(duplicateLastRow(itest::exportDocuments(other).catalogueXml),
                     site.body(QStringLiteral("vexodb_media_v2.gzc")), kVerTs);
    boxes.clear();
    // The main window is still open, so this run uses the same session and connection as the
    // interrupted one.
    run();
    EXPECT_TRUE(closedByTest);
    EXPECT_TRUE(boxCaptions().contains(QStringLiteral("Ошибка SQL")));
    // None of the failed import may remain: every catalogue table matches the state after the
    // first run.
    form.reset();
    const TableDump now = dumpTables(dbPath);
    for (const QString& t :
         {QStringLiteral("confs"), QStringLiteral("conf_details"), QStringLiteral("products"),
          QStringLiteral("prod_groups"), QStringLiteral("prod_conf_group"),
          QStringLiteral("cross_brands"), QStringLiteral("cross_codes")})
        EXPECT_EQ(now[t], imported[t]) << t.toStdString();
}

// ---------------------------------------------------------------------------------------------
// Answers that never end, never come or crawl

TEST_F(UpdateClientTest, NothingComingBackGivesTheNetworkQuestion) {
    // The application check gets an empty reply: the connection is closed with nothing sent.
    itest::RawHttpServer server(QMap<QByteArray, QByteArray>{{"vexoapp_check.php", {}}});
    baseUrl = server.url(QStringLiteral("/ctlg/"));
    run();
    EXPECT_FALSE(closedByTest);  // "Отмена" closed the window
    ASSERT_EQ(dialogNames(), QStringList{QString::fromLatin1(kNetworkErrorDialog)});
    EXPECT_EQ(dialogs[0].label, kNoConnectionText + QLatin1Char(' '));
    // The run stopped at the very first check, so no info line was written.
    EXPECT_TRUE(infoLines().isEmpty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(logLines().contains(
        QStringLiteral("THTTPThread::Execute Exception class=HttpConnectionClosed")));
}

TEST_F(UpdateClientTest, AServerThatAcceptsAndNeverAnswersGivesTheNetworkQuestion) {
    publishServer();
    localHas(true, true);
    // The application check is answered once; the database check is accepted and then never
    // answered.
    itest::RawHttpServer server(QMap<QByteArray, itest::RawReply>{
        {"vexoapp_check.php",
         itest::RawReply::once(okResponse(site.body(QStringLiteral("vexoapp_check.php"))))},
        {"vexodb_check_v2.php", itest::RawReply::hang()}});
    baseUrl = server.url(QStringLiteral("/ctlg/"));
    // A 1 s stall limit ends the silent wait quickly and reports it as HttpStalled.
    adjust = [](update::UpdateEnvironment& env) { env.stallMs = 1000; };
    run();
    EXPECT_FALSE(closedByTest);
    ASSERT_EQ(dialogNames(), QStringList{QString::fromLatin1(kNetworkErrorDialog)});
    EXPECT_EQ(dialogs[0].label, kNoConnectionText + QLatin1Char(' '));
    EXPECT_EQ(infoLines(), QStringList{kNoAppUpdate});
    EXPECT_TRUE(
        logLines().contains(QStringLiteral("THTTPThread::Execute Exception class=HttpStalled")));
}

TEST_F(UpdateClientTest, ASlowButMovingAnswerIsWaitedFor) {
    publishServer();
    localHas(true, true);
    // The application check answer is sent slowly, a little at a time, as RawReply::drip does with
    // 20.
    const itest::RawReply drip =
        itest::RawReply::drip(okResponse(site.body(QStringLiteral("vexoapp_check.php"))), 20);
    // The other two checks are answered at once and whole.
    auto ok = [this](const char* name) {
        return itest::RawReply::once(okResponse(site.body(QString::fromLatin1(name))));
    };
    itest::RawHttpServer server(QMap<QByteArray, itest::RawReply>{
        {"vexoapp_check.php", drip},
        {"vexodb_check_v2.php", ok("vexodb_check_v2.php")},
        {"vexodb_media_check_v2.php", ok("vexodb_media_check_v2.php")}});
    baseUrl = server.url(QStringLiteral("/ctlg/"));
    // The whole answer takes far longer than the stall limit, one byte at a time.
    adjust = [](update::UpdateEnvironment& env) { env.stallMs = 500; };
    run();
    // Slow answers that keep moving are not cut off: the run ends normally without a dialog or
    // box.
    EXPECT_TRUE(closedByTest);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(infoLines(), (QStringList{kNoAppUpdate, kNoDbUpdate}));
}

TEST_F(UpdateClientTest, AnEndlessCheckAnswerIsAFormatError) {
    // After a valid beginning the answer never ends, with no Content-Length and 64 KiB blocks of
    // '1' repeated.
    const itest::RawReply endless = itest::RawReply::endless(
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n00 "
        "1700000000 0 ",
        QByteArray(64 * 1024, '1'));
    itest::RawHttpServer server(QMap<QByteArray, itest::RawReply>{{"vexoapp_check.php", endless}});
    baseUrl = server.url(QStringLiteral("/ctlg/"));
    run();
    EXPECT_TRUE(closedByTest);
    // An endless check answer is reported as a format error, not as a network failure.
    ASSERT_EQ(boxCaptions(), QStringList{QStringLiteral("Ошибка")});
    EXPECT_EQ(boxes[0].text, kDataFormat);
}

// The catalogue package declares 1 KiB in its gzip trailer and inflates to 64 MiB.
TEST_F(UpdateClientTest, APackageThatInflatesPastItsDeclaredSizeIsDropped) {
    // 64 << 20 zero bytes, that is 67108864, compressed into a small gzip stream.
    QByteArray bomb = admin::gzipBytes(QByteArray(64 << 20, '\0'));
    const quint32 declared = 1024;
    // The gzip trailer's last four bytes hold the uncompressed size little-endian: 1024 is written
    // as 00 04 00 00.
    for (int i = 0; i < 4; ++i)
        bomb[bomb.size() - 4 + i] = char((declared >> (8 * i)) & 0xff);
    const itest::CatalogueDocuments docs = itest::exportDocuments(serverDb);
    site.putApplicationCheck();
    site.putPackages(bomb, itest::makePackage(docs.mediaXml, false), kVerTs);
    startSite();
    const TableDump before = dumpTables(dbPath);
    run();
    EXPECT_TRUE(closedByTest);
    ASSERT_EQ(boxCaptions(), (QStringList{kDbQuestion, QStringLiteral("Сообщение")}));
    EXPECT_EQ(boxes[1].text, kDecodeError);
    form.reset();
    const TableDump after = dumpTables(dbPath);
    // The catalogue stayed as it was, while the media package still went in.
    EXPECT_EQ(after[QStringLiteral("products")], before[QStringLiteral("products")]);
    EXPECT_EQ(after[QStringLiteral("images")], dumpTables(serverDb)[QStringLiteral("images")]);
}

// ---------------------------------------------------------------------------------------------
// The libcurl transport on its own

struct BoundCase {
    // One over-long answer, the body limit passed to get(), and the failure expected from it.
    const char* name;
    itest::RawReply reply;
    qint64 maxBody;
    int status;  // 0: HttpBodyTooLarge expected, else HttpStatusError with this status
};
void PrintTo(const BoundCase& c, std::ostream* os) {
    *os << c.name;
}

class CurlBounds : public ::testing::TestWithParam<BoundCase> {};

// Only the two listed exception types count; no exception at all is a failure, and any other
// escapes and fails the test.
TEST_P(CurlBounds, AnAnswerPastItsBoundFailsCleanly) {
    itest::RawHttpServer server(QMap<QByteArray, itest::RawReply>{{"/x", GetParam().reply}});
    update::CurlHttpClient client(10000);
    try {
        client.get(server.url(QStringLiteral("/x")), GetParam().maxBody);
        ADD_FAILURE() << "no error";
    } catch (const update::HttpBodyTooLarge&) {
        EXPECT_EQ(GetParam().status, 0);
    } catch (const update::HttpStatusError& e) {
        EXPECT_EQ(e.status(), GetParam().status);
    }
}

// 10000 bytes against a limit of 9999 is one byte too many; headers that never end count against
// the bound too, while an endless 500 page is reported by its status.
INSTANTIATE_TEST_SUITE_P(
    Transport, CurlBounds,
    ::testing::Values(
        BoundCase{"EndlessBody",
                  itest::RawReply::endless("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n",
                                           QByteArray(64 * 1024, 'x')),
                  4096, 0},
        BoundCase{"LongerThanTheBound", itest::RawReply::once(okResponse(QByteArray(10000, 'x'))),
                  9999, 0},
        BoundCase{"EndlessHeaders",
                  itest::RawReply::endless("HTTP/1.1 200 OK\r\n",
                                           "X-Filler: " + QByteArray(1000, 'a') + "\r\n"),
                  4096, 0},
        BoundCase{"EndlessErrorPage",
                  itest::RawReply::endless(
                      "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\n\r\n",
                      QByteArray(64 * 1024, 'e')),
                  4096, 500}),
    [](const auto& info) { return std::string(info.param.name); });

// A body exactly as long as its limit arrives whole, so the limit is inclusive.
TEST(CurlTransport, AnAnswerAtItsBoundArrivesWhole) {
    const QByteArray body(10000, 'x');
    itest::RawHttpServer server(
        QMap<QByteArray, itest::RawReply>{{"/x", itest::RawReply::once(okResponse(body))}});
    update::CurlHttpClient client(10000);
    EXPECT_EQ(client.get(server.url(QStringLiteral("/x")), body.size()).body, body);
}

// A squid offering NTLM before Basic challenges an anonymous request; the 407 error must list both
// schemes.
TEST(CurlTransport, ProxyChallengesNameEveryOfferedSchemeAndBasicAnswersThem) {
    itest::Squid& squid = itest::sharedSquid(ProxyAuth::NtlmAndBasic);
    ASSERT_TRUE(squid.ok()) << squid.cacheLog().toStdString();
    itest::RawHttpServer origin(
        QMap<QByteArray, itest::RawReply>{{"/x", itest::RawReply::once(okResponse("hello"))}});
    const QString url = origin.url(QStringLiteral("/x"));
    // A manual proxy setting pointing at the local squid with the given user and password.
    auto viaSquid = [&](const QString& user, const QString& password) {
        const QString host = QStringLiteral("127.0.0.1");
        const auto manual = settings::ProxySource::Manual;
        return settings::EffectiveProxy{true, host, squid.port(), user, password, manual};
    };
    {
        // A scope of its own, so this anonymous client is gone before the authenticated one is
        // made.
        update::CurlHttpClient client(10000);
        client.setProxy(viaSquid({}, {}));
        try {
            client.get(url, 4096);
            ADD_FAILURE() << "the proxy let an anonymous request through";
        } catch (const update::HttpStatusError& e) {
            EXPECT_EQ(e.status(), 407);
            EXPECT_TRUE(e.proxySchemes().contains(QStringLiteral("NTLM")));
            EXPECT_TRUE(e.proxySchemes().contains(QStringLiteral("Basic")));
        }
    }
    // With the test user and password the same request goes through and the origin's body comes
    // back.
    update::CurlHttpClient client(10000);
    client.setProxy(viaSquid(itest::kProxyUser, itest::kProxyPassword));
    const QByteArray before = squid.accessLog();
    EXPECT_EQ(client.get(url, 4096).body, "hello");
    bool asUser = false;
    // squid may log the transaction just after the client has its answer, so the log is polled for
    // the user field, up to 500 times 10 ms apart.
    for (int i = 0; i < 500 && !asUser; ++i) {
        asUser =
            squid.accessLog().mid(before.size()).contains(" " + itest::kProxyUser.toUtf8() + " ");
        if (!asUser)
            QThread::msleep(10);
    }
    EXPECT_TRUE(asUser) << squid.accessLog().toStdString();
}

}  // namespace
