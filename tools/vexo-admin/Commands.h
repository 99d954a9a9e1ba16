#pragma once

#include <QStringList>
#include <QTextStream>

namespace vexo::admin {

// Exit codes of every command.
enum Exit { kOk = 0, kFailure = 1, kUsage = 2 };

// Runs one command line (without the program name): results to out, errors and the progress bar
// (only when stderr is a terminal) to err.
int runAdmin(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace vexo::admin
