#pragma once

#include <QApplication>

namespace vexo::app {

// Errors that escape an event handler end in the standard error box instead of terminating the
// program, as the pages leave their database errors to the application.
//
// The design fixes the program's colours: its pages paint white and light backgrounds of their
// own, so the desktop's palette (a dark theme) would put its light text on them. The program
// keeps the design's palette whatever the desktop sets, at start and when the theme changes.
class VexoApplication : public QApplication {
public:
    VexoApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* e) override;

private:
    void keepDesignPalette();
    bool keepingPalette_ = false;
};

}  // namespace vexo::app
