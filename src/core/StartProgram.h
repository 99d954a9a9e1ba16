#pragma once

#include <QString>
#include <QStringList>

namespace vexo {

// Starts `program` with `arguments` as a process of its own that outlives this one, in its own
// folder, with no input. Its output is appended to `logFile` when that can be written, else
// dropped. False when it could not be started; `pid`, when given, gets the process's id.
bool startProgram(const QString& program, const QStringList& arguments, const QString& logFile = {},
                  qint64* pid = nullptr);

// Starts a downloaded installer as a program: made executable and started with the arguments
// that have it install quietly for this user. It runs from a copy under a hidden name of its own
// in the same folder, which it removes when done: the update window removes the download when it
// closes, and here a running installer does not keep its file. Its output goes to
// "vexosetup.log" in that folder, its exit status to "vexosetup.result", and the started
// installation is noted in "vexosetup.pending" for takeInstallationOutcome. False when it could
// not be started (the copy is then gone too).
bool startInstaller(const QString& path);

// Hands a downloaded system package (a .deb of the program, version `version`) to the system's
// package installer, which installs it with an administrator's consent: the desktop's handler of
// Debian packages through xdg-open when the desktop has one, else PackageKit's
// "pkcon install-local". Both are looked up on PATH. The package runs from a hidden name of its
// own, as an installer does, with the same log, outcome and note; an installation that ended
// without error but left an older program than `version` counts as failed. False when neither
// command exists or it could not be started.
bool startPackageInstaller(const QString& path, const QString& version);

// What became of the installation that startInstaller started from a folder.
enum class InstallationOutcome {
    None,       // none was started, or its outcome has been taken
    Running,    // its installer is still at work: nothing is known yet
    Succeeded,  // it said it installed the program
    Failed,     // it said it failed, or it ended without a word (killed, the machine stopped)
};

// The outcome of the installation started from `dir`. Once that installation has ended its notes
// are cleared, so that it is told once; the installer's log stays.
InstallationOutcome takeInstallationOutcome(const QString& dir);

}  // namespace vexo
