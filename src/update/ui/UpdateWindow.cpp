#include "update/ui/UpdateWindow.h"

#include <QFile>
#include <QShowEvent>

#include "settings/ui/NetworkErrorQueryDialog.h"
#include "settings/ui/ProxyAuthDialog.h"
#include "settings/ui/ProxyDialogs.h"
#include "settings/ui/ProxySettingsDialog.h"
#include "ui/Art.h"
#include "ui/MessageBox.h"
#include "update/UpdateRules.h"
#include "update/UpdateService.h"
#include "update/UpdateTexts.h"
#include "update/UpdateWorker.h"

namespace vexo::update {

UpdateWindow::UpdateWindow(QWidget* owner, UpdateEnvironment environment, UpdateService& service)
    : QDialog(owner), env_(std::move(environment)), service_(service) {
    setObjectName(QStringLiteral("AutoUpdateForm"));
    setWindowTitle(QStringLiteral("Проверка обновлений"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(450, 350);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#AutoUpdateForm { background: white; }"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    setFont(f);

    headerPanel_ = new QWidget(this);
    headerPanel_->setObjectName(QStringLiteral("MainMenuPanel"));
    headerPanel_->setGeometry(0, 0, 450, 50);
    headerPanel_->setAttribute(Qt::WA_StyledBackground);
    headerPanel_->setStyleSheet(QStringLiteral("#MainMenuPanel { background: #FCB239; }"));
    logo_ = new QLabel(headerPanel_);
    logo_->setObjectName(QStringLiteral("JvImage1"));
    logo_->setGeometry(0, 0, 50, 50);
    logo_->setPixmap(ui::art::logo(50));

    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("UpdInfo"));
    statusLabel_->setGeometry(10, 77, 430, 17);
    statusLabel_->setTextFormat(Qt::PlainText);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar_->setGeometry(10, 100, 430, 20);
    progressBar_->setRange(0, progressMaximum_);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid #A0A0A0; background: white; }"
                       "QProgressBar::chunk { background: #316AC5; }"));
    waitingPanel_ = new QWidget(this);
    waitingPanel_->setObjectName(QStringLiteral("Panel1"));
    waitingPanel_->setGeometry(progressBar_->geometry());
    waitingPanel_->setAttribute(Qt::WA_StyledBackground);
    waitingPanel_->setStyleSheet(
        QStringLiteral("#Panel1 { border: 1px inset #A0A0A0; background: white; }"));
    waitingBar_ = new WaitingAnimation(waitingPanel_);
    waitingBar_->setObjectName(QStringLiteral("WaitingBar"));
    waitingBar_->setGeometry(1, 1, 428, 18);
    waitingPanel_->hide();
    // The run's report is its own markup (the catalogue's names in it come escaped). A long list
    // of new groups scrolls, and the wheel scrolls it.
    infoLabel_ = new ui::RichTextLabel(this);
    infoLabel_->setObjectName(QStringLiteral("InfoLabel"));
    infoLabel_->setGeometry(10, 140, 431, 151);
    infoLabel_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    button_ = new QPushButton(QStringLiteral("Ok"), this);
    button_->setObjectName(QStringLiteral("Button1"));
    button_->setGeometry(330, 310, 110, 25);
    QFont bf(QStringLiteral("MS Sans Serif"));
    bf.setPixelSize(15);
    button_->setFont(bf);
    connect(button_, &QPushButton::clicked, this, &QWidget::close);
    if (owner)
        move(owner->geometry().center() - rect().center());

    // The worker reads the proxy settings now; it runs when the window is shown.
    worker_ = service_.prepare(env_);
    connectWorker();
}

UpdateWindow::~UpdateWindow() {
    stopRun();
}

void UpdateWindow::connectWorker() {
    // Queued even from this thread: what the run reports is handled in the order it was
    // reported, never inside the report.
    const auto q = Qt::QueuedConnection;
    UpdateWorker* w = worker_;
    connect(w, &UpdateWorker::progressChanged, this, &UpdateWindow::setProgress, q);
    connect(w, &UpdateWorker::yesNoAsked, this, &UpdateWindow::askYesNo, q);
    connect(w, &UpdateWorker::progressRangeChanged, this, &UpdateWindow::setProgressRange, q);
    connect(w, &UpdateWorker::waitingShown, this, &UpdateWindow::showWaiting, q);
    connect(
        w, &UpdateWorker::statusChanged, this,
        [this](const QString& text) {
            // Noted even when the stop came first: the stop may have been pressed before this
            // report, sent earlier, reached the window.
            importing_ = importing_ || text.startsWith(QStringLiteral("База данных обновляется"));
            // A run being stopped says so until it has ended.
            if (stopping_)
                return;
            statusLabel_->setText(text);
        },
        q);
    connect(w, &UpdateWorker::messageShown, this, &UpdateWindow::showMessage, q);
    connect(
        w, &UpdateWorker::buttonCaptionChanged, this,
        [this](const QString& text) {
            if (!stopping_)
                button_->setText(text);
        },
        q);
    connect(w, &UpdateWorker::proxyCredentialsAsked, this, &UpdateWindow::editProxyCredentials, q);
    connect(w, &UpdateWorker::proxySettingsAsked, this, &UpdateWindow::editProxySettings, q);
    connect(w, &UpdateWorker::infoLineAppended, this, &UpdateWindow::appendInfo, q);
    connect(w, &UpdateWorker::networkErrorAsked, this, &UpdateWindow::askNetworkError, q);
    connect(w, &UpdateWorker::pagesResetRequested, this, &UpdateWindow::resetPages, q);
    connect(w, &UpdateWorker::updateResultsRequested, this, &UpdateWindow::updateResultsRequested,
            q);
    connect(w, &UpdateWorker::closeForInstallerRequested, this,
            &UpdateWindow::closeForInstallerRequested, q);
    connect(w, &UpdateWorker::closeRequested, this, &QWidget::close, q);
    connect(w, &UpdateWorker::finished, this, &UpdateWindow::runEnded, q);
}

QString UpdateWindow::installerPath() const {
    return env_.downloadDir + texts::programDownloadName(env_.dist, env_.packaged);
}

void UpdateWindow::deleteLeftoverInstaller() {
    // A file in use (a running installer) stays; nothing is reported.
    if (QFile::exists(installerPath()))
        QFile::remove(installerPath());
}

void UpdateWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!shown_ && !e->spontaneous()) {
        shown_ = true;
        startRun();
    }
}

void UpdateWindow::startRun() {
    deleteLeftoverInstaller();
    service_.start();
    emit openChanged(true);
}

void UpdateWindow::done(int result) {
    if (worker_ && shown_ && !runFinished_) {
        // The window's thread never waits for the run: it is told to stop, shows that at once,
        // and the window closes when the worker has wound down (a rollback takes seconds).
        closeWhenEnded_ = result;
        if (!stopping_) {
            stopping_ = true;
            button_->setText(QStringLiteral("Прерывание…"));
            button_->setEnabled(false);
            statusLabel_->setText(QStringLiteral("Обновление прерывается…"));
            worker_->cancel();
        }
        return;
    }
    const bool interruptedImport = stopping_ && importing_;
    stopRun();
    QDialog::done(result);
    if (interruptedImport)
        emit importInterrupted();
}

void UpdateWindow::runEnded() {
    runFinished_ = true;
    emit runOver();
    if (closeWhenEnded_)
        done(*closeWhenEnded_);
}

void UpdateWindow::stopRun() {
    if (closed_)
        return;
    closed_ = true;
    if (worker_)
        service_.finish();
    worker_ = nullptr;
    // After the worker: a run stopped after writing the installer leaves nothing behind.
    deleteLeftoverInstaller();
    if (shown_)
        emit openChanged(false);
}

void UpdateWindow::answer(quint64 id, int result) {
    if (worker_)
        worker_->answer(id, result);
}

void UpdateWindow::setProgress(int position) {
    progressBar_->setValue(qBound(0, position, progressMaximum_));
}

void UpdateWindow::setProgressRange(int maximum) {
    // Qt draws a bar whose maximum is 0 as a busy indicator; an empty range is an empty, still
    // bar, and positions cannot fill it.
    progressMaximum_ = qMax(0, maximum);
    progressBar_->setRange(0, qMax(1, progressMaximum_));
    progressBar_->setValue(0);
    waitingPanel_->hide();
}

void UpdateWindow::showWaiting() {
    if (waitingPanel_->isHidden()) {
        waitingBar_->restart();
        waitingPanel_->show();
    }
}

void UpdateWindow::appendInfo(const QString& html) {
    infoLabel_->setText(infoLabel_->text() + html + QStringLiteral("<br>"));
}

void UpdateWindow::askYesNo(quint64 id, const QString& caption, const QString& text) {
    if (closed_)
        return;
    const auto b = ui::MessageBox::show(this, QMessageBox::Question, caption, text,
                                        QMessageBox::Yes | QMessageBox::No);
    answer(id, b == QMessageBox::Yes ? idYes : idNo);
}

void UpdateWindow::showMessage(quint64 id, const QString& caption, const QString& text) {
    if (closed_)
        return;
    // An error says so by its icon; the support address stays whole on its line.
    const QMessageBox::Icon icon = caption.startsWith(QStringLiteral("Ошибка"))
                                       ? QMessageBox::Warning
                                       : QMessageBox::Information;
    ui::MessageBox::show(
        this, ui::MessageBox::Request{
                  icon, caption, text, QMessageBox::Ok, false, {}, env_.dist.supportEmail});
    answer(id, idOK);
}

void UpdateWindow::askNetworkError(quint64 id, const QString& caption, const QString& text) {
    if (closed_)
        return;
    settings::NetworkErrorQueryDialog dlg(this);
    dlg.setWindowTitle(caption);
    dlg.Label1->setText(text);
    answer(id, settings::execDialog(dlg) == QDialog::Accepted ? idOK : idCancel);
}

void UpdateWindow::editProxyCredentials(quint64 id, const settings::ProxySettings& record) {
    if (closed_)
        return;
    settings::ProxySettings edited = record;
    settings::ProxyAuthDialog dlg(this, &edited);
    const int result = settings::execDialog(dlg) == QDialog::Accepted ? idOK : idCancel;
    if (worker_)
        worker_->answerRecord(id, result, edited);
}

void UpdateWindow::editProxySettings(quint64 id, const settings::ProxySettings& record) {
    if (closed_)
        return;
    settings::ProxySettings edited = record;
    settings::ProxySettingsDialog dlg(this, &edited);
    const int result = settings::execDialog(dlg) == QDialog::Accepted ? idOK : idCancel;
    if (worker_)
        worker_->answerRecord(id, result, edited);
}

void UpdateWindow::resetPages(quint64 id) {
    if (closed_)
        return;
    // Runs here, on the UI thread; what it throws goes back to the run, which reports it.
    try {
        if (env_.resetPages)
            env_.resetPages();
    } catch (...) {
        if (worker_)
            worker_->answerError(id, std::current_exception());
        return;
    }
    answer(id, idOK);
}

}  // namespace vexo::update
