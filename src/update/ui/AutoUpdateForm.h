#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "update/HTTPThread.h"

namespace vexo::update {

// The indicator for work of unknown length: a gradient that runs across the bar.
class WaitingBar : public QWidget {
    Q_OBJECT
public:
    explicit WaitingBar(QWidget* parent);
    void restart();
    int restarts() const { return restarts_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QTimer timer_;
    int position_ = 0;
    int restarts_ = 0;
};

// The window of one update run: it starts the update thread when shown, shows what the thread
// posts, asks the questions it posts, and stops it when closed.
class TAutoUpdateForm : public QDialog {
    Q_OBJECT
public:
    // `environment` is completed by the window (its own address for the posts).
    TAutoUpdateForm(QWidget* owner, UpdateEnvironment environment, std::function<void()> resetPages,
                    std::function<void(bool)> setWindowOpen);
    ~TAutoUpdateForm() override;

    QWidget* MainMenuPanel;
    QLabel* JvImage1;
    QLabel* UpdInfo;
    QProgressBar* ProgressBar1;
    QWidget* Panel1;
    WaitingBar* WaitingBar1;
    QLabel* InfoLabel;
    QPushButton* Button1;

    THTTPThread* thread() const { return thread_.get(); }
    // The answer given last (also when no thread waits for it any more).
    int lastAnswer() const { return lastAnswer_; }
    QString installerPath() const;

    void done(int result) override;  // FormClose, whatever closed the window

public slots:
    void Button1Click();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void FormShow();
    void FormClose();
    void answer(int value);
    void deleteLeftoverInstaller();

    UpdateEnvironment env_;
    std::function<void()> resetPages_;
    std::function<void(bool)> setWindowOpen_;
    std::unique_ptr<THTTPThread> thread_;
    int lastAnswer_ = 0;
    bool shown_ = false;
    bool closed_ = false;
};

}  // namespace vexo::update
