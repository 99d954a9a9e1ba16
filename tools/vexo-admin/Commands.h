#pragma once

#include <QStringList>
#include <QTextStream>

namespace vexo::admin {

// Exit codes of every command but lookup and verify; a lookup exits 0 when it found something,
// 1 when it found nothing (kFailure) and 2 on any error (kUsage); a verify 0 when every package
// verifies, 1 when one does not and 2 on any error.
enum Exit { kOk = 0, kFailure = 1, kUsage = 2 };

// Runs one command line (without the program name): results to out, errors and the progress bar
// (only when stderr is a terminal) to err. Both are flushed before it returns; an output that
// cannot be written, or an exception of any kind, is the command's failure (2 for a lookup or a
// verify), reported on err when err still works.
int runAdmin(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace vexo::admin
