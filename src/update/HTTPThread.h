#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "db/Query.h"
#include "import/ImportHost.h"
#include "settings/Distribution.h"
#include "settings/ProxySettings.h"
#include "update/HttpClient.h"
#include "update/UpdateMessages.h"

namespace vexo {
class DebugLog;
}

namespace vexo::update {

// What the update run needs of the program around it. The main window fills it; tests give
// their own folders and hooks.
struct UpdateEnvironment {
    db::Conn* conn = nullptr;
    DebugLog* log = nullptr;
    QString programDir;
    bool programDirWritable = true;
    QString downloadDir;
    settings::Distribution dist;
    QObject* updateWindow = nullptr;  // receives the UpdateEvents and answers them
    QObject* mainWindow = nullptr;    // receives WM_CLOSE_FOR_INSTALLER, WM_SHOW_UPDATE_RESULTS
    std::function<void()> openCatalogDatabase;  // runs on the update thread after a compaction
    std::function<QString()> localVersion;      // the program's own version text
    std::function<bool(const QString&)> startInstaller;  // the desktop's "open"; false on failure
    settings::SystemProxyFn systemProxy;                 // empty: the platform's
    int pauseMs = 1000;  // the pauses around the checks and the import
};

// One update run on a worker thread: version check and installer, catalogue and media packages,
// records and report. It never touches a widget: it posts UpdateEvents to the update window and
// waits for answers in its mailbox, always ending a wait when it is cancelled.
class THTTPThread : public QThread, public import::ImportHost {
    Q_OBJECT
public:
    explicit THTTPThread(UpdateEnvironment env);
    ~THTTPThread() override;

    // On the UI thread: stop the run, break a transfer, and wait until the body has returned.
    void Cancel();
    // The update window's answer to the outstanding question.
    void Answer(int answer);

    // ImportHost
    bool cancelled() const override { return Cancelled.load(); }
    int lastProgress() const override { return LastProgress.load(); }
    void postProgress(int position) override { PostProgress(position); }
    void postShowWaiting() override { PostShowWaiting(); }

    static bool IsInteger(const QString& text);

    std::atomic<bool> Cancelled{false};
    std::atomic<int> LastProgress{0};
    bool NewProductsFound = false;
    bool CatalogueEncrypted = false;
    bool MediaEncrypted = false;
    QString AppHash, AppVerTs, AppSize, LocalVersion, AppVersion;
    QString CatalogueHash, CatalogueVerTs, CatalogueSize;
    QString MediaHash, MediaVerTs, MediaSize;
    QByteArray CatalogueXml;
    QByteArray MediaXml;
    QString ProxyAuthScheme;
    settings::TProxySettings Proxy;
    std::unique_ptr<db::Query> Query;

protected:
    void run() override;  // Execute

private:
    enum class Outcome { Next, EndPath, EndedEarly };

    void PrepareHttp();
    void SetupProxy();
    HttpResponse request(const QString& resource);

    void PostProgress(int n);
    void PostProgressRange(int n);
    void PostShowWaiting();
    void PostStatus(const QString& text);
    void PostButtonCaption(const QString& text);
    void PostInfoLine(const QString& html);
    int AskYesNo(const QString& caption, const QString& text);
    int ShowMessageBox(const QString& caption, const QString& text);
    int AskNetworkError(const QString& caption, const QString& text);
    int AskProxyCredentials();
    int AskProxySettings();
    int PostAndWait(UpdateEvent* event);
    void post(QObject* receiver, QEvent* event);
    void closeWindow();
    // Sleeps in short steps so that a cancel is seen at once.
    void pause(int ms);

    Outcome applicationCheck();
    Outcome installerStep();
    Outcome catalogueCheck();
    Outcome updateRecords(bool mediaImported, bool catalogueImported);
    void decode(QByteArray& body, bool encrypted, QByteArray& target, bool& needed);
    void markLatestCatalogueChecked();
    // Returns true when the run starts again.
    bool handleError(std::exception_ptr error);
    QString supportSentence() const;

    UpdateEnvironment env_;
    std::unique_ptr<HttpClient> Http;
    std::mutex httpMutex_;  // Cancel aborts the client the thread may be replacing
    std::mutex answerMutex_;
    std::optional<int> answer_;
    bool appAccepted_ = false;
    bool mediaNeeded_ = false;
    bool catalogueNeeded_ = false;
    qint64 sizeTotal_ = 0;
};

// "%.2f" of bytes in megabytes with a point, as the questions print sizes.
QString megabytes(qint64 bytes);
// Version text with its points removed, as a decimal integer; throws vexo::Error when it is not.
int versionNumber(const QString& version);
// StrToInt: a 32-bit decimal integer or a conversion error.
int toInteger(const QString& text);

}  // namespace vexo::update
