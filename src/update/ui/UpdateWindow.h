#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <memory>
#include <optional>

#include "settings/ProxySettings.h"
#include "ui/RichText.h"
#include "update/UpdateEnvironment.h"
#include "update/ui/WaitingAnimation.h"

namespace vexo::update {

class UpdateService;
class UpdateWorker;

// The window of one update run ("Проверка обновлений"), whose worker runs on the application's
// update service: showing the window starts the run; closing it (whatever closes it) cancels the
// run, shows at once that the run is being stopped, and closes the window once the worker has
// ended, never waiting for it on the window's thread. It shows what the worker reports and
// answers its questions.
class UpdateWindow : public QDialog {
    Q_OBJECT
public:
    // The controls carry their design names as object names: MainMenuPanel, JvImage1, UpdInfo,
    // ProgressBar1, Panel1, WaitingBar, InfoLabel, Button1.
    UpdateWindow(QWidget* owner, UpdateEnvironment environment, UpdateService& service);
    ~UpdateWindow() override;

    // Null once the window has closed.
    UpdateWorker* worker() const { return worker_; }
    // The run has returned and everything it reported has been shown.
    bool runFinished() const { return runFinished_; }
    QString installerPath() const;

    // Stops the run, whatever closed the window; the window closes once the run has ended.
    void done(int result) override;

signals:
    // For the main window, which connects them queued.
    void closeForInstallerRequested();
    void updateResultsRequested();
    // True from the first show to the close.
    void openChanged(bool open);
    // The run has ended (whatever it wrote is recorded); the window may still show its report.
    void runOver();
    // The window closed on a run that was stopped while it was importing.
    void importInterrupted();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void startRun();
    void stopRun();
    void runEnded();
    void deleteLeftoverInstaller();
    void connectWorker();

    void setProgress(int position);
    void setProgressRange(int maximum);
    void showWaiting();
    void appendInfo(const QString& html);
    void askYesNo(quint64 id, const QString& caption, const QString& text);
    void showMessage(quint64 id, const QString& caption, const QString& text);
    void askNetworkError(quint64 id, const QString& caption, const QString& text);
    void editProxyCredentials(quint64 id, const settings::ProxySettings& record);
    void editProxySettings(quint64 id, const settings::ProxySettings& record);
    void resetPages(quint64 id);
    void answer(quint64 id, int result);

    QWidget* headerPanel_;
    QLabel* logo_;
    QLabel* statusLabel_;
    QProgressBar* progressBar_;
    QWidget* waitingPanel_;
    WaitingAnimation* waitingBar_;
    ui::RichTextLabel* infoLabel_;
    QPushButton* button_;

    UpdateEnvironment env_;
    UpdateService& service_;
    UpdateWorker* worker_;  // the service's, until the window closes
    int progressMaximum_ = 10000;
    bool shown_ = false;
    bool closed_ = false;
    bool runFinished_ = false;
    bool stopping_ = false;   // told to stop, the run still winding down
    bool importing_ = false;  // the run got as far as the import
    std::optional<int> closeWhenEnded_;
};

}  // namespace vexo::update
