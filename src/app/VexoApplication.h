#pragma once

#include <QApplication>

namespace vexo::app {

// Errors that escape an event handler end in the standard error box instead of terminating the
// program, as the pages leave their database errors to the application.
class VexoApplication : public QApplication {
public:
    VexoApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace vexo::app
