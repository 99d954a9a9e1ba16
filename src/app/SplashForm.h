#pragma once

#include <QLabel>
#include <QWidget>

namespace vexo::app {

// The start-up picture with the program's version, shown until the main window first shows.
class TSplashForm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* VersionLabel;

protected:
    void showEvent(QShowEvent* e) override;
};

}  // namespace vexo::app
