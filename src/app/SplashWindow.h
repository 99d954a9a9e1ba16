#pragma once

#include <QLabel>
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

}  // namespace vexo::app
