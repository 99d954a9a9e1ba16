#pragma once

#include <QObject>
#include <QString>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "settings/ProxySettings.h"
#include "update/UpdateEnvironment.h"
#include "update/UpdateReporter.h"

namespace vexo::update {

class HttpTransport;
class UpdateRun;

// Runs one update run on the thread that calls run() and reports it through typed signals, which
// it emits on its own thread (the owner's, where it was made), in the order reported. A question
// carries an id; the run waits until the answer with that id comes back or a cancel wakes it. It
// never touches a widget.
class UpdateWorker : public QObject, private UpdateReporter {
    Q_OBJECT
public:
    explicit UpdateWorker(UpdateEnvironment env, QObject* parent = nullptr);
    ~UpdateWorker() override;

    // Any thread: the waiting question or pause ends at once, the transfer breaks, and the
    // compaction or an import is interrupted; the run then goes to its end.
    void cancel();
    bool isCancelled() const;
    // Before run() is posted to the thread that runs it: from then on waitForEnd() waits for it.
    void markScheduled();
    // Any other thread: returns once run() has returned, or at once when it was never scheduled.
    void waitForEnd();

    // Any thread: the answer to question `id`; an answer to any other question is dropped.
    void answer(quint64 id, int result);
    // The answer to a proxy dialog, with the record as the dialog left it.
    void answerRecord(quint64 id, int result, const settings::ProxySettings& record);
    // The page reset threw: the error goes on in the run.
    void answerError(quint64 id, std::exception_ptr error);

    // The body of the run, on the thread that calls it (the update service's).
    void run();

signals:
    void progressChanged(int position);
    void yesNoAsked(quint64 id, const QString& caption, const QString& text);
    void progressRangeChanged(int maximum);
    void waitingShown();
    void statusChanged(const QString& text);
    void messageShown(quint64 id, const QString& caption, const QString& text);
    void buttonCaptionChanged(const QString& text);
    void proxyCredentialsAsked(quint64 id, const vexo::settings::ProxySettings& record);
    void proxySettingsAsked(quint64 id, const vexo::settings::ProxySettings& record);
    void infoLineAppended(const QString& html);
    void networkErrorAsked(quint64 id, const QString& caption, const QString& text);
    void pagesResetRequested(quint64 id);
    void updateResultsRequested();
    void closeForInstallerRequested();
    void closeRequested();
    // The run has returned; nothing is emitted after it.
    void finished();

private:
    void progress(int position) override;
    void progressRange(int maximum) override;
    void showWaiting() override;
    void status(const QString& text) override;
    void buttonCaption(const QString& text) override;
    void infoLine(const QString& html) override;
    int askYesNo(const QString& caption, const QString& text) override;
    int showMessage(const QString& caption, const QString& text) override;
    int askNetworkError(const QString& caption, const QString& text) override;
    int editProxyCredentials(settings::ProxySettings& record) override;
    int editProxySettings(settings::ProxySettings& record) override;
    bool resetPages() override;
    void showUpdateResults() override;
    void closeForInstaller() override;
    void closeWindow() override;

    // Runs `emitter` on this object's thread.
    void report(std::function<void()> emitter);
    // 0 when the run is cancelled and nothing may be asked any more.
    quint64 beginQuestion();
    // The answer, or kCancelledAnswer; rethrows an error that came back instead.
    int waitForAnswer(settings::ProxySettings* record = nullptr);

    std::unique_ptr<HttpTransport> transport_;
    std::unique_ptr<UpdateRun> run_;

    mutable std::mutex mutex_;
    std::condition_variable answered_;
    std::condition_variable runEnded_;
    bool scheduled_ = false;
    bool ended_ = false;
    bool cancelled_ = false;
    quint64 question_ = 0;
    std::optional<int> answer_;
    std::optional<settings::ProxySettings> record_;
    std::exception_ptr error_;
};

}  // namespace vexo::update
