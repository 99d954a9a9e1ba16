#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "settings/Distribution.h"
#include "settings/ProxySettings.h"

namespace vexo {
class DebugLog;
}
namespace vexo::db {
class CatalogueDatabase;
class Conn;
}  // namespace vexo::db

namespace vexo::update {

class HttpTransport;

// What an update run needs of the program around it. The main window fills it; tests give their
// own folders and seams.
struct UpdateEnvironment {
    db::CatalogueDatabase* database = nullptr;  // the catalogue; reopened after the compaction
    DebugLog* log = nullptr;
    QString settingsDir;  // holds "VexoCatalog.ini" (the program folder)
    bool settingsDirWritable = true;
    QString downloadDir;  // receives the installer; ends with a separator
    settings::Distribution dist;
    std::function<QString()> localVersion;  // the program's own version text
    // Starts the downloaded program update (its path, and the version it brings); false when it
    // could not be started.
    std::function<bool(const QString& path, const QString& version)> startInstaller;
    // Installed by the system's package: the program's update is the new package, handed to the
    // system's package installer (startInstaller); the user-level installer is never fetched.
    bool packaged = false;
    // The version of the program that the system's own package sources would install (the
    // maker's repository or a mirror of it), "" when they offer none; the system's updates bring
    // the new version only when that is at least the announced one. Empty: never.
    std::function<QString()> systemProgramCandidate;
    settings::SystemProxyFn systemProxy;  // empty: the platform's
    int pauseMs = 1000;                   // the pauses around the checks and the import
    int stallMs = 60 * 1000;  // a transfer that receives nothing this long is a network failure
    // Run by the update window on the UI thread after an import; what it throws reaches the run.
    std::function<void()> resetPages;
    // Run on the run's own thread after a catalogue import, on the catalogue's connection, before
    // the pages are reset: what the program derives from the catalogue (its similar codes) made
    // anew. What it throws (vexo::Error) is logged; the update stands.
    std::function<void(db::Conn&)> afterCatalogueImport;
    // Empty: libcurl.
    std::function<std::unique_ptr<HttpTransport>()> transport;
};

}  // namespace vexo::update
