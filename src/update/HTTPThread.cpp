/*
 * Runs one update session on a worker thread. It checks the application version and may download,
 * verify and launch the installer. It then compares the catalogue and media package hashes with
 * the newest rows of the updates table, and downloads, decodes and imports what changed. Finally
 * it compacts the database and records the new packages. The thread never touches widgets: it
 * posts UpdateEvents to the update window, and for questions it polls answer_, which the window
 * sets through Answer() under answerMutex_. Cancel() and the destructor abort the current client
 * under httpMutex_ and wait for run() to return. run() repeats a whole pass whenever handleError
 * says the user changed proxy settings or credentials.
 */
#include "update/HTTPThread.h"

#include <cxxabi.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cmath>
#include <typeinfo>

#include "core/DebugLog.h"
#include "core/MainWindowEvents.h"
#include "db/Conn.h"
#include "db/SqlError.h"
#include "db/Text.h"
#include "update/DecodePackage.h"
#include "update/InstallerSignature.h"

namespace vexo::update {

namespace {

// Log title used for every entry of the run and of its error handling.
const QString kThreadExecute = QStringLiteral("THTTPThread::Execute");
const QString kInstallerName = QStringLiteral("vexosetup_nodb.exe");
const QString kNoConnectionCaption = QStringLiteral("Нет соединения с сервером");
const QString kNoConnectionText = QStringLiteral(
    "Не удалось установить соединение с сервером.\n 1. Проверьте подключение компьютера к "
    "интернету\n"
    " 2. Если для подключения используется прокси, то необходимо указать адрес прокси-сервера и "
    "порт");

// Newest updates row of one package kind; its hash tells whether the server offers something new.
const char* kLatestOfKind =
    "select * from updates where type_id = :type_id order by entry_date desc limit 1";
// Flags only the newest row of the given kind; callers commit afterwards.
const char* kMarkChecked =
    "update updates set checked = 1 where id = (select id from updates where type_id = :type_id "
    "order by entry_date desc limit 1)";
const char* kInsertApplication =
    "insert into updates (entry_date, hash, type_id, ver_ts, version) values (CURRENT_TIMESTAMP, "
    ":hash, :type_id, :ver_ts, :version)";
const char* kInsertPackage =
    "insert into updates (entry_date, hash, type_id, ver_ts) values (CURRENT_TIMESTAMP, :hash, "
    ":type_id, :ver_ts)";
// Counts, per product group, products that have no row in _m_products; an empty result means no
// new products.
const char* kNewProductsReport =
    "select count(distinct p.id) as cnt, pg.name as name \t\t\t\t\t\tfrom products p, "
    "prod_conf_group "
    "pcg, prod_groups pg \t\t\t\t\t\tleft join _m_products mp on mp.id = p.id \t\t\t\t\t\twhere "
    "pcg.product_id = p.id and pg.id = pcg.prod_group_id and mp.id is null \t\t\t\t\t\tgroup by "
    "pg.name \t\t\t\t\t\torder by p.id";

// Values of updates.type_id for the three kinds of package.
constexpr int utCatalogue = 1;
constexpr int utApplication = 2;
constexpr int utMedia = 3;

// The name written after "Exception class=": the error's own type.
QString typeName(const std::type_info& t) {
    // Demangling falls back to the raw typeinfo name when it fails. section(-1) keeps only the
    // last scope, so "vexo::update::HttpSocketError" is logged as "HttpSocketError".
    int status = 0;
    char* name = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    QString s = QString::fromLatin1(status == 0 && name ? name : t.name());
    std::free(name);
    return s.section(QStringLiteral("::"), -1);
}

}  // namespace

bool THTTPThread::IsInteger(const QString& text) {
    bool ok = false;
    // Rejects empty text and text with leading or trailing whitespace before parsing in base 10;
    // values beyond int range fail through ok.
    if (text.isEmpty() || text.trimmed() != text)
        return false;
    text.toInt(&ok, 10);
    return ok;
}

int toInteger(const QString& text) {
    if (!THTTPThread::IsInteger(text))
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return text.toInt();
}

int versionNumber(const QString& version) {
    // Dots are dropped, not treated as separators: "2.10.3" becomes 2103.
    QString digits = version;
    digits.remove(QLatin1Char('.'));
    return toInteger(digits);
}

QString megabytes(qint64 bytes) {
    // 5242880 bytes gives "5.00".
    return QString::asprintf("%.2f", static_cast<double>(bytes) / 1024.0 / 1024.0);
}

THTTPThread::THTTPThread(UpdateEnvironment env) : env_(std::move(env)) {
    // The query runs on the shared connection, the same one Cancel() interrupts.
    Query = std::make_unique<db::Query>(*env_.conn);
    Cancelled = false;
    // The client exists from construction on, so a Cancel() before run() still has something to
    // abort.
    PrepareHttp();
}

THTTPThread::~THTTPThread() {
    // The flag and abort come before wait() so that a blocked request or dialog wait returns. The
    // proxy password is overwritten before the object goes away.
    Cancelled = true;
    {
        std::lock_guard lock(httpMutex_);
        if (Http)
            Http->abort();
    }
    wait();
    Http.reset();
    Query.reset();
    Proxy.Password.fill(QLatin1Char('\0'));
}

void THTTPThread::Cancel() {
    // Order matters: the flag stops loops and dialog waits, abort() unblocks a transfer, and
    // interrupt() stops a running statement. wait() then blocks the caller until run() has
    // returned.
    Cancelled = true;
    {
        std::lock_guard lock(httpMutex_);
        if (Http)
            Http->abort();
    }
    // A compaction or an import statement under way ends at once and is rolled back.
    if (isRunning())
        env_.conn->interrupt();
    requestInterruption();
    wait();
}

void THTTPThread::Answer(int answer) {
    // Called from the window's thread; PostAndWait picks the value up on its next poll.
    std::lock_guard lock(answerMutex_);
    answer_ = answer;
}

// ---------------------------------------------------------------------------------------------
// Posting and waiting

void THTTPThread::post(QObject* receiver, QEvent* event) {
    // postEvent takes ownership of the event, so with no receiver the event must be deleted here.
    if (!receiver) {
        delete event;
        return;
    }
    QCoreApplication::postEvent(receiver, event);
}

void THTTPThread::PostProgress(int n) {
    // LastProgress remembers the value last posted; a new range resets it to 0.
    LastProgress = n;
    post(env_.updateWindow, new UpdateEvent(UM_PROGRESS, n));
}
void THTTPThread::PostProgressRange(int n) {
    LastProgress = 0;
    post(env_.updateWindow, new UpdateEvent(UM_PROGRESS_RANGE, n));
}
void THTTPThread::PostShowWaiting() {
    post(env_.updateWindow, new UpdateEvent(UM_SHOW_WAITING));
}
void THTTPThread::PostStatus(const QString& text) {
    post(env_.updateWindow, new UpdateEvent(UM_STATUS_TEXT, QString(), text));
}
void THTTPThread::PostButtonCaption(const QString& text) {
    post(env_.updateWindow, new UpdateEvent(UM_BUTTON_CAPTION, QString(), text));
}
void THTTPThread::PostInfoLine(const QString& html) {
    post(env_.updateWindow, new UpdateEvent(UM_APPEND_INFO, QString(), html));
}
void THTTPThread::closeWindow() {
    post(env_.updateWindow, new UpdateEvent(UM_CLOSE_WINDOW));
}

// Returns the window's answer, or -1 once the run is cancelled. answer_ is cleared before posting
// so an answer to an earlier question is never taken. Negative answers are ignored and the loop
// keeps polling every 10 ms.
int THTTPThread::PostAndWait(UpdateEvent* event) {
    if (isInterruptionRequested() || Cancelled.load()) {
        delete event;  // a closing window asks nothing any more
        return -1;
    }
    {
        std::lock_guard lock(answerMutex_);
        answer_.reset();
    }
    post(env_.updateWindow, event);
    for (;;) {
        if (isInterruptionRequested() || Cancelled.load())
            return -1;
        {
            std::lock_guard lock(answerMutex_);
            if (answer_ && *answer_ >= 0)
                return *answer_;
        }
        QThread::msleep(10);
    }
}

int THTTPThread::AskYesNo(const QString& caption, const QString& text) {
    return PostAndWait(new UpdateEvent(UM_ASK_YESNO, caption, text));
}
int THTTPThread::ShowMessageBox(const QString& caption, const QString& text) {
    return PostAndWait(new UpdateEvent(UM_SHOW_MESSAGE, caption, text));
}
int THTTPThread::AskNetworkError(const QString& caption, const QString& text) {
    return PostAndWait(new UpdateEvent(UM_NETWORK_ERROR_DIALOG, caption, text));
}

int THTTPThread::AskProxyCredentials() {
    // The dialog edits a shared record loaded from the program folder. It is saved only when the
    // answer is positive, and a positive answer makes the caller restart the pass.
    auto record = std::make_shared<settings::TProxySettings>();
    settings::LoadProxySettings(env_.programDir, *record);
    const int answer = PostAndWait(new UpdateEvent(UM_PROXY_AUTH_DIALOG, record));
    if (isPositive(answer))
        settings::SaveProxySettings(env_.programDir, env_.programDirWritable, *record);
    return answer;
}

int THTTPThread::AskProxySettings() {
    auto record = std::make_shared<settings::TProxySettings>();
    settings::LoadProxySettings(env_.programDir, *record);
    const int answer = PostAndWait(new UpdateEvent(UM_PROXY_SETTINGS_DIALOG, record));
    if (isPositive(answer))
        settings::SaveProxySettings(env_.programDir, env_.programDirWritable, *record);
    return answer;
}

void THTTPThread::pause(int ms) {
    // Sleeps in 10 ms steps and stops early on cancellation; 25 ms gives three steps, that is 30
    // ms.
    for (int waited = 0; waited < ms && !Cancelled.load() && !isInterruptionRequested();
         waited += 10)
        QThread::msleep(10);
}

// ---------------------------------------------------------------------------------------------
// HTTP client

void THTTPThread::PrepareHttp() {
    // Every request gets a fresh client. The progress handler forwards byte counts to the bar, and
    // the scheme handler records the proxy's auth scheme for the 407 case in handleError.
    auto client = std::make_unique<HttpClient>();
    client->setProgressHandler(
        [this](qint64 bytes) { PostProgress(static_cast<int>(bytes & 0xffffffff)); });
    client->setProxySchemeHandler([this](const QString& scheme) { ProxyAuthScheme = scheme; });
    {
        std::lock_guard lock(httpMutex_);
        Http = std::move(client);
        // If Cancel() ran while the old client was being replaced, the new one is aborted at once
        // so the cancellation is not lost.
        if (Cancelled.load())
            Http->abort();
    }
    SetupProxy();
}

void THTTPThread::SetupProxy() {
    // Both flags are forced on before resolving, so the effective proxy comes from the stored
    // settings and the system proxy. The log shows host, port and user, never the password.
    Proxy.UseProxy = true;
    Proxy.ProxyAuto = true;
    const settings::EffectiveProxy p =
        settings::ResolveEffectiveProxy(env_.programDir, Proxy, env_.systemProxy);
    if (p.useProxy)
        Http->setProxy(p.host, p.port, p.username, p.password);
    else
        Http->setProxy(QString(), 0, QString(), QString());
    if (env_.log) {
        const QString title = QStringLiteral("THTTPThread::SetupProxy");
        env_.log->Add(title, Proxy.UseProxy ? QStringLiteral("UseProxy=true")
                                            : QStringLiteral("UseProxy=false"));
        env_.log->Add(title, Proxy.ProxyAuto ? QStringLiteral("ProxyAuto=true")
                                             : QStringLiteral("ProxyAuto=false"));
        env_.log->Add(title, QStringLiteral("Server=") + (p.useProxy ? p.host : QString()));
        env_.log->Add(title, QStringLiteral("Port=") + QString::number(p.useProxy ? p.port : 0));
        env_.log->Add(title, QStringLiteral("Username=") + (p.useProxy ? p.username : QString()));
    }
}

HttpResponse THTTPThread::request(const QString& resource) {
    // A random number in 0..9999999 makes each URL differ, for example
    // "vexoapp_check.php?4821337".
    const QString url = env_.dist.updateBaseUrl + resource + QLatin1Char('?') +
                        QString::number(QRandomGenerator::global()->bounded(10000000));
    return Http->get(url);
}

QString THTTPThread::supportSentence() const {
    return QStringLiteral("\nПросим сообщить об ошибке по электронной почте ") +
           env_.dist.supportEmail;
}

// ---------------------------------------------------------------------------------------------
// The run

void THTTPThread::run() {
    // Numbers read from the catalogue data use '.' as the decimal separator.
    db::setDecimalSeparator(QLatin1Char('.'));
    ProxyAuthScheme.clear();
    if (env_.log)
        env_.log->Add(kThreadExecute, QStringLiteral("Started"));
    // Each iteration is one pass. An EndedEarly outcome returns without the closing posts, because
    // the installer or the results view takes over.
    for (;;) {
        // A new pass forgets every decision of the one before.
        appAccepted_ = false;
        mediaNeeded_ = false;
        catalogueNeeded_ = false;
        sizeTotal_ = 0;
        CatalogueXml = QByteArray();
        MediaXml = QByteArray();
        bool restart = false;
        try {
            Outcome o = applicationCheck();
            if (o == Outcome::EndedEarly)
                return;
            if (o == Outcome::Next) {
                o = catalogueCheck();
                if (o == Outcome::EndedEarly)
                    return;
            }
        } catch (...) {
            // handleError decides whether the whole pass runs again.
            try {
                restart = handleError(std::current_exception());
            } catch (...) {
                // The handler's own step failed (a settings file that cannot be written): that
                // error is reported like any other, and the run ends.
                try {
                    handleError(std::current_exception());
                } catch (...) {
                }
                restart = false;
            }
        }
        if (!restart)
            break;
    }
    PostProgressRange(0);
    PostStatus(QString());
    PostButtonCaption(QStringLiteral("Ok"));
}

bool THTTPThread::handleError(std::exception_ptr error) {
    // Returns true only when the user confirmed new proxy settings or credentials, which makes
    // run() start a new pass.
    auto logClass = [this](const QString& name) {
        if (env_.log)
            env_.log->Add(kThreadExecute, QStringLiteral("Exception class=") + name);
    };
    auto clearBar = [this] {
        PostProgressRange(0);
        PostStatus(QString());
    };
    // The network question: "Настройка" opens the proxy settings, whose OK starts again.
    auto networkQuestion = [this](const QString& text) {
        const int answer = AskNetworkError(kNoConnectionCaption, text);
        if (answer == idOK) {
            if (isPositive(AskProxySettings()))
                return true;
            closeWindow();
            return false;
        }
        closeWindow();
        return false;
    };
    try {
        // The order of the handlers matters: the specific errors come before Error and
        // std::exception. Not-connected and closed-connection errors follow an abort, so they are
        // only logged and end the run quietly.
        std::rethrow_exception(error);
    } catch (const HttpNotConnected& e) {
        logClass(typeName(typeid(e)));
    } catch (const HttpConnectionClosed& e) {
        logClass(typeName(typeid(e)));
    } catch (const HttpSocketError& e) {
        logClass(typeName(typeid(e)));
        clearBar();
        return networkQuestion(kNoConnectionText + QLatin1Char(' '));
    } catch (const import::XmlError& e) {
        logClass(typeName(typeid(e)));
        clearBar();
        ShowMessageBox(QStringLiteral("Ошибка данных"), e.message());
    } catch (const db::SqlError& e) {
        logClass(typeName(typeid(e)));
        clearBar();
        try {
            // A failed rollback is swallowed so that the SQL message still reaches the user.
            env_.conn->rollback();
        } catch (const db::SqlError&) {
        }
        ShowMessageBox(QStringLiteral("Ошибка SQL"), e.message());
    } catch (const HttpStatusError& e) {
        logClass(typeName(typeid(e)));
        clearBar();
        // Credentials are asked only when the proxy demanded Basic or Digest; any other status is
        // treated as a lost connection.
        if (e.status() == 407 && (ProxyAuthScheme == QLatin1String("Basic") ||
                                  ProxyAuthScheme == QLatin1String("Digest"))) {
            if (isPositive(AskProxyCredentials()))
                return true;
            closeWindow();
            return false;
        }
        return networkQuestion(kNoConnectionText);
    } catch (const Error& e) {
        logClass(typeName(typeid(e)));
        clearBar();
        ShowMessageBox(QStringLiteral("Ошибка"), e.message());
    } catch (const std::exception& e) {
        logClass(typeName(typeid(e)));
        clearBar();
        ShowMessageBox(QStringLiteral("Ошибка"), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        logClass(QStringLiteral("general"));
        clearBar();
        ShowMessageBox(QStringLiteral("Ошибка"),
                       QStringLiteral("Ошибка при обновлении") + supportSentence());
    }
    return false;
}

THTTPThread::Outcome THTTPThread::applicationCheck() {
    PostShowWaiting();
    PostStatus(QStringLiteral("Проверка обновления приложения..."));
    pause(env_.pauseMs);
    PrepareHttp();
    HttpResponse r = request(QStringLiteral("vexoapp_check.php"));
    PostProgressRange(0);
    if (Cancelled)
        return Outcome::EndPath;
    if (r.status != 200)
        throw Error(QStringLiteral("Ошибка при загрузке данных с сервера"));
    // The answer is whitespace-separated tokens: signature hash, version timestamp, size in bytes,
    // version.
    const QStringList tokens = splitTokens(QString::fromUtf8(r.body));
    if (tokens.size() < 4)
        throw Error(QStringLiteral("Неполный ответ сервера о версии приложения") +
                    supportSentence());
    AppHash = tokens[0];
    AppVerTs = tokens[1];
    AppSize = tokens[2];
    AppVersion = tokens[3];
    LocalVersion = env_.localVersion ? env_.localVersion() : QString();
    AppVersion.remove(QLatin1Char('.'));
    LocalVersion.remove(QLatin1Char('.'));
    // Both versions lose their dots, so "1.2.3" against "1.2.4" compares 123 with 124 and offers
    // the update.
    const int server = toInteger(AppVersion);
    const int local = toInteger(LocalVersion);
    if (env_.log) {
        env_.log->Add(kThreadExecute,
                      QStringLiteral("AppVersionServerNum=") + QString::number(server));
        env_.log->Add(kThreadExecute,
                      QStringLiteral("AppVersionLocalNum=") + QString::number(local));
    }
    if (!IsInteger(AppVerTs) || !IsInteger(AppSize))
        throw Error(QStringLiteral("Данные, полученные от сервера имеют неправильный формат") +
                    supportSentence());
    if (local < server) {
        const int answer = AskYesNo(QStringLiteral("Доступно обновление приложения"),
                                    QStringLiteral("Загрузить обновление приложения?\nРазмер: ") +
                                        megabytes(toInteger(AppSize)) + QStringLiteral(" Мб"));
        // An answer of -1 (cancelled) neither declines nor accepts, so the pass moves on to the
        // catalogue.
        if (answer == idNo)
            PostInfoLine(QStringLiteral("Загрузка обновления приложения отменена"));
        else if (answer == idYes)
            appAccepted_ = true;
    } else {
        PostInfoLine(QStringLiteral("Программное обеспечение в обновлении не нуждается"));
    }
    if (appAccepted_)
        return installerStep();
    return Outcome::Next;
}

THTTPThread::Outcome THTTPThread::installerStep() {
    PostStatus(QStringLiteral("Загрузка обновления приложения..."));
    PostButtonCaption(QStringLiteral("Прервать"));
    // The bar's range is the announced size, so the byte progress from the client fills it.
    PostProgressRange(toInteger(AppSize));
    PrepareHttp();
    HttpResponse r = request(kInstallerName);
    if (Cancelled)
        return Outcome::EndPath;
    if (r.status != 200)
        throw Error(QStringLiteral("Ошибка при загрузке данных с сервера") + supportSentence());
    // The installer runs only when it is exactly what the server announced and signed.
    const QString signature = AppHash;
    // The size must equal the announced size exactly, and the first token of the check answer is
    // the signature checked against the built-in public key.
    if (r.body.size() != toInteger(AppSize) ||
        !verifyInstallerSignature(r.body, signature, env_.dist.installerPublicKey)) {
        throw Error(
            QStringLiteral("Загруженный файл обновления не прошёл проверку подлинности, установка "
                           "новой версии приложения невозможна") +
            supportSentence());
    }
    const QString path = env_.downloadDir + kInstallerName;
    {
        // QSaveFile replaces the target only on a successful commit; a failed write leaves no file
        // to run and is caught by the existence check below.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(r.body) != r.body.size() || !f.commit()) {
            // Nothing usable was written; the check below tells the user.
        }
    }
    // Releases the downloaded installer before the long wait on the message box.
    r.body = QByteArray();
    PostInfoLine(QStringLiteral("Обновление программного обеспечения загружено"));
    if (!QFile::exists(path)) {
        ShowMessageBox(
            QStringLiteral("Сообщение"),
            QStringLiteral(
                "Загруженный файл не найден, установка новой версии приложения невозможна") +
                supportSentence());
        return Outcome::Next;
    }
    ShowMessageBox(
        QStringLiteral("Сообщение"),
        QStringLiteral("Приложение будет закрыто для обновления. Следуйте процессу инсталляции для "
                       "обновления программного обеспечения."));
    const bool started = env_.startInstaller ? env_.startInstaller(path) : false;
    if (!started)
        throw Error(QStringLiteral("Ошибка при запуске установочного файла") + supportSentence());
    // The application row is written and committed only after the installer started, just before
    // the main window is asked to close.
    Query->setSql(QString::fromUtf8(kInsertApplication));
    Query->bindText(0, AppHash);
    Query->bindInt(1, utApplication);
    Query->bindInt(2, toInteger(AppVerTs));
    Query->bindText(3, AppVersion);
    Query->exec();
    env_.conn->commit();
    post(env_.mainWindow, new QEvent(WM_CLOSE_FOR_INSTALLER));
    return Outcome::EndedEarly;
}

void THTTPThread::decode(QByteArray& body, bool encrypted, QByteArray& target, bool& needed) {
    // Any failure clears the document and the needed flag, so that package is left out of the
    // import while the other one can still go in.
    try {
        DecodePackage(body, encrypted, target, env_.dist.packageKey, env_.dist.packageIV,
                      [this] { return Cancelled.load(); });
    } catch (...) {
        target = QByteArray();
        needed = false;
        if (Cancelled)
            return;  // the run is ending: nobody is told about a decoding it broke off
        ShowMessageBox(
            QStringLiteral("Сообщение"),
            QStringLiteral("Ошибка при распаковке полученных данных") + supportSentence());
    }
}

THTTPThread::Outcome THTTPThread::catalogueCheck() {
    PostShowWaiting();
    PostStatus(QStringLiteral("Проверка обновления базы данных..."));
    PostButtonCaption(QStringLiteral("Прервать"));
    pause(env_.pauseMs);

    // Returns false on cancellation. The Data-state header, which the folder transport takes from
    // a side file, tells whether the package is enciphered.
    auto check = [this](const QString& resource, bool& encrypted, QString& hash, QString& verTs,
                        QString& size) {
        PrepareHttp();
        HttpResponse r = request(resource);
        if (Cancelled)
            return false;
        if (r.status != 200)
            throw Error(QStringLiteral("Ошибка при загрузке данных с сервера") + supportSentence());
        encrypted = r.header("Data-state") == "encrypted";
        const QStringList tokens = splitTokens(QString::fromUtf8(r.body));
        if (tokens.size() < 3)
            throw Error(QStringLiteral("Неполный ответ сервера об обновлении базы данных") +
                        supportSentence());
        hash = tokens[0];
        verTs = tokens[1];
        size = tokens[2];
        return true;
    };
    if (!check(QStringLiteral("vexodb_check_v2.php"), CatalogueEncrypted, CatalogueHash,
               CatalogueVerTs, CatalogueSize))
        return Outcome::EndPath;
    if (!check(QStringLiteral("vexodb_media_check_v2.php"), MediaEncrypted, MediaHash, MediaVerTs,
               MediaSize))
        return Outcome::EndPath;
    if (!IsInteger(CatalogueVerTs) || !IsInteger(MediaVerTs))
        throw Error(QStringLiteral("Данные, полученные от сервера имеют неправильный формат") +
                    supportSentence());

    auto latestHash = [this](int kind) {
        Query->setSql(QString::fromUtf8(kLatestOfKind));
        Query->bindInt(0, kind);
        Query->open();
        // With no row of that kind the hash is empty, so any non-empty server hash counts as new.
        const QString hash = Query->eof() ? QString() : Query->asString(QStringLiteral("hash"));
        Query->close();
        return hash;
    };
    // sizeTotal_ adds the announced sizes of both packages and is shown in the question and used
    // as the bar's range.
    if (latestHash(utMedia) != MediaHash) {
        mediaNeeded_ = true;
        sizeTotal_ += toInteger(MediaSize);
    }
    if (latestHash(utCatalogue) != CatalogueHash) {
        catalogueNeeded_ = true;
        sizeTotal_ += toInteger(CatalogueSize);
    }
    PostProgressRange(0);
    const bool anyNeeded = mediaNeeded_ || catalogueNeeded_;
    if (anyNeeded) {
        const int answer = AskYesNo(QStringLiteral("Доступно обновление базы данных"),
                                    QStringLiteral("Загрузить обновление базы данных?\nРазмер: ") +
                                        megabytes(sizeTotal_) + QStringLiteral(" Мб"));
        // A decline clears both flags, so nothing below downloads or imports.
        if (answer == idNo) {
            PostInfoLine(QStringLiteral("Загрузка обновления базы данных отменена"));
            mediaNeeded_ = false;
            catalogueNeeded_ = false;
        } else if (answer == idYes) {
            PostStatus(QStringLiteral("Загрузка обновления базы данных..."));
        }
    } else {
        PostInfoLine(QStringLiteral("База данных в обновлении не нуждается"));
    }
    if (mediaNeeded_ || catalogueNeeded_)
        PostProgressRange(static_cast<int>(sizeTotal_));

    PrepareHttp();
    if (mediaNeeded_) {
        HttpResponse r = request(QStringLiteral("vexodb_media_v2.gzc"));
        PostProgressRange(0);
        if (Cancelled)
            return Outcome::EndPath;
        if (r.status != 200)
            throw Error(QStringLiteral("Ошибка при загрузке данных с сервера") + supportSentence());
        // Media comes first; a failed decoding clears mediaNeeded_ and leaves the catalogue
        // download unaffected.
        decode(r.body, MediaEncrypted, MediaXml, mediaNeeded_);
    }
    PrepareHttp();
    if (catalogueNeeded_) {
        HttpResponse r = request(QStringLiteral("vexodb_v2.gzc"));
        if (Cancelled)
            return Outcome::EndPath;
        if (r.status != 200)
            throw Error(QStringLiteral("Ошибка при загрузке данных с сервера") + supportSentence());
        decode(r.body, CatalogueEncrypted, CatalogueXml, catalogueNeeded_);
    }
    if (Cancelled)
        return Outcome::EndPath;

    // The flags are copied after decoding because decode() may have cleared either of them.
    const bool mediaImport = mediaNeeded_;
    const bool catalogueImport = catalogueNeeded_;
    if (mediaImport || catalogueImport) {
        PostInfoLine(QStringLiteral("Обновление базы данных загружено"));
        PostStatus(QStringLiteral("База данных обновляется... "));
        // The bar range is 100 when both packages are imported and 50 when only one is.
        PostProgressRange(mediaImport && catalogueImport ? 100 : 50);
        if (mediaImport)
            import::ImportMedia(*Query, MediaXml, *this);
        // Each document is released right after its import to free memory before the next step.
        MediaXml = QByteArray();
        if (catalogueImport && !Cancelled)
            import::ImportCatalogue(*Query, CatalogueXml, *this);
        CatalogueXml = QByteArray();
        if (Cancelled)
            return Outcome::EndPath;
    }
    return updateRecords(mediaImport, catalogueImport);
}

void THTTPThread::markLatestCatalogueChecked() {
    Query->setSql(QString::fromUtf8(kMarkChecked));
    Query->bindInt(0, utCatalogue);
    Query->exec();
}

// Runs after the imports. It compacts the database, reopens the catalogue and records each
// imported package. When new products appear it offers to show them.
THTTPThread::Outcome THTTPThread::updateRecords(bool mediaImported, bool catalogueImported) {
    if (mediaImported || catalogueImported) {
        pause(env_.pauseMs);
        PostShowWaiting();
        {
            // Back to transactions however the compaction ends (an interrupted VACUUM throws),
            // so that the next writer is atomic again.
            struct Transactions {
                db::Conn* conn;
                ~Transactions() {
                    try {
                        conn->setAutoCommit(false);
                    } catch (const db::SqlError&) {
                    }
                }
            } restore{env_.conn};
            env_.conn->setAutoCommit(true);
            // The previous statement is closed first so it does not hold the database during the
            // compaction.
            Query->close();
            Query->setSql(QStringLiteral("vacuum"));
            Query->exec();
        }
        if (env_.openCatalogDatabase)
            env_.openCatalogDatabase();
        // Waits until the window has reset its pages on the reopened database before writing the
        // rows.
        PostAndWait(new UpdateEvent(UM_RESET_PAGES));
        if (Cancelled)
            return Outcome::EndPath;
        auto insert = [this](const QString& hash, int kind, const QString& verTs) {
            Query->setSql(QString::fromUtf8(kInsertPackage));
            Query->bindText(0, hash);
            Query->bindInt(1, kind);
            Query->bindInt(2, toInteger(verTs));
            Query->exec();
        };
        if (mediaImported) {
            insert(MediaHash, utMedia, MediaVerTs);
            // The media row is committed on its own, so it stays recorded even if the catalogue
            // step fails afterwards.
            env_.conn->commit();
        }
        if (catalogueImported) {
            insert(CatalogueHash, utCatalogue, CatalogueVerTs);
            Query->setSql(QString::fromUtf8(kNewProductsReport));
            Query->open();
            // With no new products the newest catalogue row is marked checked at once; otherwise
            // the HTML report lists each group with its count.
            if (Query->eof()) {
                PostInfoLine(
                    QStringLiteral("Обновлена информация о текущем ассортименте. Новых запасных "
                                   "частей не добавлено."));
                markLatestCatalogueChecked();
            } else {
                QString report =
                    QStringLiteral("База данных обновлена. Добавлено новых позиций:<br>");
                for (Query->first(); !Query->eof(); Query->next()) {
                    report += QStringLiteral("&nbsp;&nbsp;&nbsp;<b>") +
                              Query->asString(QStringLiteral("name")) + QStringLiteral("</b> - ") +
                              Query->asString(QStringLiteral("cnt")) + QStringLiteral("<br>");
                }
                PostInfoLine(report);
                NewProductsFound = true;
            }
            Query->close();
            env_.conn->commit();
        }
    }
    // Choosing to see the list hands over to the main window and leaves the row unchecked; any
    // other answer marks it checked and commits.
    if (NewProductsFound) {
        const int answer = AskYesNo(QStringLiteral("База данных обновлена"),
                                    QStringLiteral("Показать список новых продуктов?"));
        if (answer == idYes) {
            post(env_.mainWindow, new QEvent(WM_SHOW_UPDATE_RESULTS));
            return Outcome::EndedEarly;
        }
        markLatestCatalogueChecked();
        env_.conn->commit();
    }
    return Outcome::EndPath;
}

}  // namespace vexo::update
