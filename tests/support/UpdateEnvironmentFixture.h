#pragma once

#include <QString>

#include "core/DebugLog.h"
#include "db/CatalogueDatabase.h"
#include "settings/Distribution.h"
#include "update/UpdateEnvironment.h"

namespace vexo::test {

// What the tests' update runs are given: the catalogue and the log, one folder for the settings
// and the downloads, the built-in distribution with the server at `baseUrl`, no pauses, no
// system proxy, and "1.0.0.44" as the program's version.
inline update::UpdateEnvironment updateEnvironment(db::CatalogueDatabase& database, DebugLog& log,
                                                   const QString& folder, const QString& baseUrl) {
    update::UpdateEnvironment env;
    env.database = &database;
    env.log = &log;
    env.settingsDir = folder + QLatin1Char('/');
    env.downloadDir = folder + QLatin1Char('/');
    env.dist = settings::Distribution::defaults();
    env.dist.updateBaseUrl = baseUrl;
    env.pauseMs = 0;
    env.systemProxy = [] { return QString(); };
    env.localVersion = [] { return QStringLiteral("1.0.0.44"); };
    return env;
}

}  // namespace vexo::test
