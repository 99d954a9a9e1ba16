#include "update/UpdateWorker.h"

#include <QMetaType>

#include "update/CurlTransport.h"
#include "update/UpdateRules.h"
#include "update/UpdateRun.h"

namespace vexo::update {

UpdateWorker::UpdateWorker(UpdateEnvironment env, QObject* parent) : QObject(parent) {
    qRegisterMetaType<settings::ProxySettings>();
    transport_ = env.transport ? env.transport() : std::make_unique<CurlTransport>(env.stallMs);
    UpdateReporter& reporter = *this;
    run_ = std::make_unique<UpdateRun>(std::move(env), *transport_, reporter);
}

UpdateWorker::~UpdateWorker() = default;

void UpdateWorker::run() {
    run_->run();
    emit finished();
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    runEnded_.notify_all();
}

void UpdateWorker::markScheduled() {
    std::lock_guard lock(mutex_);
    scheduled_ = true;
}

void UpdateWorker::waitForEnd() {
    std::unique_lock lock(mutex_);
    runEnded_.wait(lock, [this] { return ended_ || !scheduled_; });
}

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
    if (cancelled_)
        return 0;
    answer_.reset();
    record_.reset();
    error_ = nullptr;
    return ++question_;
}

int UpdateWorker::waitForAnswer(settings::ProxySettings* record) {
    std::unique_lock lock(mutex_);
    answered_.wait(lock, [this] { return cancelled_ || answer_ || error_; });
    if (cancelled_)
        return kCancelledAnswer;
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
    if (record && record_)
        *record = *record_;
    return *answer_;
}

void UpdateWorker::progress(int position) {
    emit progressChanged(position);
}
void UpdateWorker::progressRange(int maximum) {
    emit progressRangeChanged(maximum);
}
void UpdateWorker::showWaiting() {
    emit waitingShown();
}
void UpdateWorker::status(const QString& text) {
    emit statusChanged(text);
}
void UpdateWorker::buttonCaption(const QString& text) {
    emit buttonCaptionChanged(text);
}
void UpdateWorker::infoLine(const QString& html) {
    emit infoLineAppended(html);
}

int UpdateWorker::askYesNo(const QString& caption, const QString& text) {
    const quint64 id = beginQuestion();
    if (!id)
        return kCancelledAnswer;
    emit yesNoAsked(id, caption, text);
    return waitForAnswer();
}

int UpdateWorker::showMessage(const QString& caption, const QString& text) {
    const quint64 id = beginQuestion();
    if (!id)
        return kCancelledAnswer;
    emit messageShown(id, caption, text);
    return waitForAnswer();
}

int UpdateWorker::askNetworkError(const QString& caption, const QString& text) {
    const quint64 id = beginQuestion();
    if (!id)
        return kCancelledAnswer;
    emit networkErrorAsked(id, caption, text);
    return waitForAnswer();
}

int UpdateWorker::editProxyCredentials(settings::ProxySettings& record) {
    const quint64 id = beginQuestion();
    if (!id)
        return kCancelledAnswer;
    emit proxyCredentialsAsked(id, record);
    return waitForAnswer(&record);
}

int UpdateWorker::editProxySettings(settings::ProxySettings& record) {
    const quint64 id = beginQuestion();
    if (!id)
        return kCancelledAnswer;
    emit proxySettingsAsked(id, record);
    return waitForAnswer(&record);
}

bool UpdateWorker::resetPages() {
    const quint64 id = beginQuestion();
    if (!id)
        return false;
    emit pagesResetRequested(id);
    return waitForAnswer() != kCancelledAnswer;
}

void UpdateWorker::showUpdateResults() {
    emit updateResultsRequested();
}
void UpdateWorker::closeForInstaller() {
    emit closeForInstallerRequested();
}
void UpdateWorker::closeWindow() {
    emit closeRequested();
}

}  // namespace vexo::update
