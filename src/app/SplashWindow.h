#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace vexo::app {

// The start-up picture with the program's version, shown until the main window first shows.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* e) override;

private:
    QLabel* versionLabel_;
};

// The splash window of this run: the main window's first show closes it, and so does a start-up
// failure before its box, which the splash (always on top) would otherwise hide.
void setSplash(QWidget* splash);
void closeSplash();

}  // namespace vexo::app
