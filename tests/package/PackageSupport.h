#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vexo::app {
class MainWindow;
}

namespace vexo::ptest {

// The package the setup test built, and the scratch root it was unpacked into.
QString packageFile();
QString packageRoot();
QString inRoot(const QString& relative);

struct ProcessResult {
    bool finished = false;  // false: it did not end within the bound and was killed
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QString describe() const;
};
ProcessResult runProcess(const QString& program, const QStringList& args,
                         const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                         int boundMs = 120000);

// What the installed program sees when a user starts it: only that user's HOME (no XDG
// variables), its own temporary folder (so that its single-instance guard meets no other
// test's), the offscreen platform and no splash pause.
QProcessEnvironment userEnvironment(const QString& home, const QString& tmp);

// The program started as a user would, showing its window once and closing it.
ProcessResult startAndClose(const QString& program, const QProcessEnvironment& env,
                            const QStringList& extra = {});
bool showedItsWindow(const ProcessResult& r);

// Adds an update record of a kind (1 catalogue, 3 media) with a version time to a plain
// catalogue file.
void addUpdateRecord(const QString& catalogue, int kind, qint64 verTs);
QByteArray sha256Of(const QString& file);
// A file's bytes; empty when it cannot be read.
QByteArray readAll(const QString& file);
bool copyTree(const QString& from, const QString& to);

// One update run through the main window's menu button: every question is answered Yes, the
// window is closed once the run has ended; false when it did not end within the bound.
bool runUpdate(app::MainWindow& form, int boundMs = 120000);

}  // namespace vexo::ptest
