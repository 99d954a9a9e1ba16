#pragma once

#include <QString>
#include <optional>

namespace vexo {

// The program as the system's package installs it, beside the copies a user may have (a portable
// folder, or the user-level installation that the portable update path makes in ~/.local).
//
// The package's data folder holds a note of the package's Debian version; no other copy has it.
inline constexpr const char* kSystemPackageNoteName = "system-package";
// The package's name and its file on the update server, offered to packaged programs.
inline constexpr const char* kSystemPackageName = "vexo-catalog";
inline constexpr const char* kSystemPackageFileName = "vexo-catalog.deb";

// The Debian version of the package whose data folder is `dataDir` ("1.0.0.45-1"), "" when the
// folder is not the package's.
QString systemPackageVersionIn(const QString& dataDir);

// Where the system's package puts the program: "/usr"; in a test build VEXO_SYSTEM_PREFIX when
// set (a scratch root the package was unpacked into).
QString systemPrefix();

// The system package's program when it is newer than a user-level copy whose data folder is
// `ownDataDir` and whose version is `ownVersion`; nullopt otherwise (this is the package's own
// program, a portable copy, no package is installed, or it is not newer).
struct NewerSystemProgram {
    QString program;  // <prefix>/bin/VexoCatalog
    QString version;  // the package's Debian version
};
std::optional<NewerSystemProgram> newerSystemProgram(const QString& ownDataDir,
                                                     const QString& ownVersion);

// The version of the program's package that the system's updates would install from a
// repository (the maker's repository, or a mirror of it), as "apt-cache policy" tells: its
// candidate, when a repository offers it. Empty without apt, or when only the installed package
// itself is known. Blocks for as long as apt-cache runs.
QString systemSourcesCandidate();
// The same, from the text "apt-cache policy" printed.
QString candidateFromPolicy(const QByteArray& output);

// The environment variable through which a user-level copy tells the package's program, which
// it starts in its own place, who it was ("<path> <version>"), for the log.
inline constexpr const char* kHandedOverFromVariable = "VEXO_HANDED_OVER_FROM";

}  // namespace vexo
