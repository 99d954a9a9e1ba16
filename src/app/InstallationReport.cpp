#include "app/InstallationReport.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>

#include "core/DebugLog.h"
#include "core/Paths.h"
#include "core/StartProgram.h"
#include "ui/Guarded.h"
#include "ui/MessageBox.h"

namespace vexo::app {

namespace {
// As long as the main window's own start-up question waits.
constexpr int kDelayMs = 500;
}  // namespace

InstallationReport::InstallationReport(QWidget* window, QString downloadDir, DebugLog* log)
    : QObject(window),
      window_(window),
      downloadDir_(std::move(downloadDir)),
      log_(log),
      timer_(new QTimer(this)) {
    timer_->setObjectName(QStringLiteral("InstallationReportTimer"));
    timer_->setSingleShot(true);
    timer_->setInterval(kDelayMs);
    connect(timer_, &QTimer::timeout, this, ui::guarded(this, &InstallationReport::check));
}

void InstallationReport::start() {
    timer_->start();
}

QString InstallationReport::failureText(const QString& logFile) {
    return QStringLiteral("Не удалось установить обновление программы.\nПодробности в файле:\n") +
           QDir::toNativeSeparators(logFile);
}

void InstallationReport::check() {
    // A window that has closed (for the installer it started, or by the user) tells nothing: the
    // outcome is the next start's to tell.
    if (!window_->isVisible())
        return;
    // One message box at a time: a question open now is answered first.
    if (QApplication::activeModalWidget()) {
        timer_->start();
        return;
    }
    const InstallationOutcome outcome = takeInstallationOutcome(downloadDir_);
    if (outcome == InstallationOutcome::None || outcome == InstallationOutcome::Running)
        return;
    const QString logFile = QDir(downloadDir_).filePath(QLatin1String(kInstallerLogName));
    const QString title = QStringLiteral("TMainForm::InstallationReport");
    if (outcome == InstallationOutcome::Succeeded) {
        if (log_)
            log_->add(title, QStringLiteral("Installed"));
        return;
    }
    if (log_)
        log_->add(title, QStringLiteral("Failed, see ") + logFile);
    // The path is for the user to copy or to give to support.
    ui::MessageBox::showSelectable(window_, ui::applicationTitle(), failureText(logFile), logFile);
}

}  // namespace vexo::app
