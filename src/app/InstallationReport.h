#pragma once

#include <QObject>
#include <QString>

class QTimer;
class QWidget;

namespace vexo {
class DebugLog;
}

namespace vexo::app {

// Tells the user, once, that the program update whose installer the program started before it
// closed did not install, and where the installer's log is. The installer runs unseen after the
// program has gone, so the next start of the main window is the first chance to say so. Owned
// by the main window; the log is the window's.
class InstallationReport : public QObject {
public:
    InstallationReport(QWidget* window, QString downloadDir, DebugLog* log);

    // The window has been shown: the check follows once it has had time to paint, and waits for
    // a question that is open then (the new products) to be answered.
    void start();

    static QString failureText(const QString& logFile);

private:
    void check();

    QWidget* window_;
    QString downloadDir_;
    DebugLog* log_;
    QTimer* timer_;
};

}  // namespace vexo::app
