/*
 * Connects the update run on the service thread to the owner's thread. Each reporter call queues a
 * lambda that emits a signal, so signals arrive in the order reported. A question takes a fresh
 * id, clears the previous answer and emits its signal. The run then blocks in waitForAnswer until
 * a matching answer, an error or a cancel wakes it. All state shared between threads is kept under
 * mutex_. run() emits finished and then sets ended_ for waitForEnd.
 */
#include "update/UpdateWorker.h"

#include <QMetaType>

#include "core/Handoff.h"
#include "update/CurlTransport.h"
#include "update/UpdateRules.h"
#include "update/UpdateRun.h"

namespace vexo::update {

UpdateWorker::UpdateWorker(UpdateEnvironment env, QObject* parent) : QObject(parent) {
    qRegisterMetaType<settings::ProxySettings>();
    // The environment's transport factory is used when it is given; otherwise a curl transport is
    // built with the environment's stall time.
    transport_ = env.transport ? env.transport() : std::make_unique<CurlTransport>(env.stallMs);
    // The reporter interface is a private base, so the run reports only through the overrides
    // below.
    UpdateReporter& reporter = *this;
    run_ = std::make_unique<UpdateRun>(std::move(env), *transport_, reporter);
}

UpdateWorker::~UpdateWorker() = default;

void UpdateWorker::run() {
    run_->run();
    // Queued after everything the run posted, so finished is the last signal the owner sees.
    report([this] { emit finished(); });
    // Told under the lock: the waiting thread may delete this object as soon as it sees the end.
    std::lock_guard lock(mutex_);
    ended_ = true;
    runEnded_.notify_all();
}

void UpdateWorker::markScheduled() {
    std::lock_guard lock(mutex_);
    scheduled_ = true;
}

void UpdateWorker::waitForEnd() {
    std::unique_lock lock(mutex_);
    // Returns at once when the worker was never scheduled; otherwise it waits for ended_.
    runEnded_.wait(lock, [this] { return ended_ || !scheduled_; });
}

// cancelled_ is set under the lock before the wake, so a waitForAnswer in progress is sure to see
// it. run_->cancel then breaks a transfer or an import.
void UpdateWorker::cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    answered_.notify_all();
    run_->cancel();
}

bool UpdateWorker::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void UpdateWorker::answer(quint64 id, int result) {
    {
        std::lock_guard lock(mutex_);
        // Only the first reply to the current question counts. A stale id, or a second answer or
        // error, is dropped.
        if (id != question_ || answer_ || error_)
            return;
        answer_ = result;
    }
    answered_.notify_all();
}

void UpdateWorker::answerRecord(quint64 id, int result, const settings::ProxySettings& record) {
    {
        std::lock_guard lock(mutex_);
        if (id != question_ || answer_ || error_)
            return;
        answer_ = result;
        record_ = record;
    }
    answered_.notify_all();
}

void UpdateWorker::answerError(quint64 id, std::exception_ptr error) {
    {
        std::lock_guard lock(mutex_);
        if (id != question_ || answer_ || error_)
            return;
        error_ = std::move(error);
    }
    answered_.notify_all();
}

quint64 UpdateWorker::beginQuestion() {
    std::lock_guard lock(mutex_);
    // Ids start at 1 because question_ is incremented from 0, so 0 is free to mean "cancelled".
    if (cancelled_)
        return 0;
    answer_.reset();
    record_.reset();
    error_ = nullptr;
    return ++question_;
}

int UpdateWorker::waitForAnswer(settings::ProxySettings* record) {
    std::unique_lock lock(mutex_);
    // A cancel outranks an answer that arrived at the same time.
    answered_.wait(lock, [this] { return cancelled_ || answer_ || error_; });
    if (cancelled_)
        return kCancelledAnswer;
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
    // The caller's record changes only when the reply came through answerRecord; a plain answer
    // leaves it as it was.
    if (record && record_)
        *record = *record_;
    return *answer_;
}

void UpdateWorker::report(std::function<void()> emitter) {
    // Emitted on the thread this object lives on (the owner's): what the run reports crosses
    // to it in one hand-over, in the order reported.
    postTo(this, std::move(emitter));
}

void UpdateWorker::progress(int position) {
    report([this, position] { emit progressChanged(position); });
}
void UpdateWorker::progressRange(int maximum) {
    report([this, maximum] { emit progressRangeChanged(maximum); });
}
void UpdateWorker::showWaiting() {
    report([this] { emit waitingShown(); });
}
void UpdateWorker::status(const QString& text) {
    report([this, text] { emit statusChanged(text); });
}
void UpdateWorker::buttonCaption(const QString& text) {
    report([this, text] { emit buttonCaptionChanged(text); });
}
void UpdateWorker::infoLine(const QString& html) {
    report([this, html] { emit infoLineAppended(html); });
}

int UpdateWorker::askYesNo(const QString& caption, const QString& text) {
    const quint64 id = beginQuestion();
    if (!id)
        return kCancelledAnswer;
    report([this, id, caption, text] { emit yesNoAsked(id, caption, text); });
    return waitForAnswer();
}

int UpdateWorker::showMessage(const QString& caption, const QString& text) {
    const quint64 id = beginQuestion();
    if (!id)
        return kCancelledAnswer;
    report([this, id, caption, text] { emit messageShown(id, caption, text); });
    return waitForAnswer();
}

int UpdateWorker::askNetworkError(const QString& caption, const QString& text) {
    const quint64 id = beginQuestion();
    if (!id)
        return kCancelledAnswer;
    report([this, id, caption, text] { emit networkErrorAsked(id, caption, text); });
    return waitForAnswer();
}

int UpdateWorker::editProxyCredentials(settings::ProxySettings& record) {
    const quint64 id = beginQuestion();
    if (!id)
        return kCancelledAnswer;
    // The record is copied into the lambda. The dialog edits that copy, and the edit returns
    // through answerRecord into waitForAnswer.
    report([this, id, record] { emit proxyCredentialsAsked(id, record); });
    return waitForAnswer(&record);
}

int UpdateWorker::editProxySettings(settings::ProxySettings& record) {
    const quint64 id = beginQuestion();
    if (!id)
        return kCancelledAnswer;
    report([this, id, record] { emit proxySettingsAsked(id, record); });
    return waitForAnswer(&record);
}

bool UpdateWorker::resetPages() {
    const quint64 id = beginQuestion();
    if (!id)
        return false;
    report([this, id] { emit pagesResetRequested(id); });
    // Any answer counts as success; only a cancel gives false.
    return waitForAnswer() != kCancelledAnswer;
}

void UpdateWorker::showUpdateResults() {
    report([this] { emit updateResultsRequested(); });
}
void UpdateWorker::closeForInstaller() {
    report([this] { emit closeForInstallerRequested(); });
}
void UpdateWorker::closeWindow() {
    report([this] { emit closeRequested(); });
}

}  // namespace vexo::update
