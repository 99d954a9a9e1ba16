#pragma once

#include <QString>
#include <QStringList>

namespace vexo {

// Starts `program` with `arguments` as a process of its own that outlives this one, in its own
// folder, with no input. Its output is appended to `logFile` when that can be written, else
// dropped. False when it could not be started.
bool startProgram(const QString& program, const QStringList& arguments,
                  const QString& logFile = {});

// Starts a downloaded installer as a program: made executable and started with the arguments
// that have it install quietly for this user. It runs from a copy under a hidden name of its own
// in the same folder, which it removes when done: the update window removes the download when it
// closes, and here a running installer does not keep its file. Its output goes to
// "vexosetup.log" in that folder. False when it could not be started (the copy is then gone too).
bool startInstaller(const QString& path);

}  // namespace vexo
