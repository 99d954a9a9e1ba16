#pragma once

#include <QString>

namespace vexo {

// What the program starts an installer with keeps beside the installer's download: its output,
// the outcome it writes when it ends, and the program's note of the installation it started.
inline constexpr const char* kInstallerLogName = "vexosetup.log";
inline constexpr const char* kInstallerResultName = "vexosetup.result";
inline constexpr const char* kInstallerPendingName = "vexosetup.pending";

// The catalogue's file name; SQLite's sidecars ("-journal", "-wal", "-shm") and the catalogue's
// backups ("vexo.db.bak...") begin with it.
inline constexpr const char* kCatalogueFileNamePrefix = "vexo.db";

// The program's own files in its folders (the download folder of an installed program is the
// catalogue's): a downloaded file must take none of these names, nor one that begins with the
// catalogue's name, compared ignoring case.
inline constexpr const char* kProgramFileNames[] = {
    "VexoCatalog.ini",    "distribution.ini",    "state.ini",       "protect.key",
    "__debug.txt",        "VexoCatalog",         "VexoCatalog.ttf", kInstallerLogName,
    kInstallerResultName, kInstallerPendingName,
};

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
