#pragma once

#include <QString>

namespace vexo {

// True only when a file with a unique name (prefix "_") can be created in the folder and then
// deleted again.
bool isDirectoryWritable(const QString& dir);

// The per-user download folder: the user's application-data folder + "VexoCatalog" + separator,
// created when missing; programDir when there is none or it cannot be created.
QString resolveDownloadDir(const QString& programDir);

// The folder of the running program with a trailing separator.
QString executableDir();

// The program's own file version ("1.0.0.44"), compiled in; "" when the build carries none.
QString fileVersionString();
// Test seam: pretend the executable has this version text (nullptr restores the real one).
void setFileVersionOverride(const QString* version);

}  // namespace vexo
