#pragma once

#include <QString>
#include <QStringList>

namespace vexo {

// Where the program finds and keeps its files.
//
// A portable copy keeps everything beside the program, as it always has: the catalogue, the
// settings, the log file, the menu font, distribution.ini. A read-only folder (a CD, a shared
// network folder) then opens its catalogue read-only and hides the update command.
//
// An installed program (its "bin" folder has the package's data folder "share/vexo-catalog"
// beside it) cannot write beside itself: each user gets a copy of the shipped catalogue in the
// user's data folder, and the settings go to the user's configuration folder; distribution.ini
// comes from the system configuration folder, then from the package's data folder.
struct Locations {
    enum class Layout { Portable, Installed };

    Layout layout = Layout::Portable;
    QString programDir;     // the executable's folder, with a trailing separator
    QString dataDir;        // read-only data: the menu font, the product lines' pictures
    QString catalogueFile;  // vexo.db
    bool catalogueWritable = false;
    QString shippedCatalogue;  // installed: the package's catalogue the user's copy comes from
    QString settingsDir;       // VexoCatalog.ini
    bool settingsWritable = false;
    QStringList distributionFiles;  // distribution.ini, read key by key, the first counts most
    QString logFile;                // __debug.txt, read at start, never written
    QString downloadDir;            // the installer of an application update
    // Installed by the system's package: its Debian version ("" for a portable or user-level
    // copy). Such a program is updated by the system's packages, never by the user-level
    // installer.
    QString packageVersion;

    // The layout of a program in `programDir`; `catalogueFile`, when given, is the catalogue to
    // open instead of the usual one (its folder's writability decides how).
    static Locations forProgram(const QString& programDir, const QString& catalogueFile = {});
    // A portable layout in `dir` (tests, tools).
    static Locations portable(const QString& dir);

    bool installed() const { return layout == Layout::Installed; }
    bool packaged() const { return !packageVersion.isEmpty(); }
};

// The package's data folder beside a "bin" folder, or "" when the program is not installed.
QString installedDataDir(const QString& programDir);

}  // namespace vexo
