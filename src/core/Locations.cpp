/*
 * Builds a Locations record from the program's folder. A folder named "bin" with
 * share/vexo-catalog beside it gives the installed layout, with the catalogue, settings and log in
 * per-user VexoCatalog folders; anything else gives the portable layout, with everything beside
 * the program. A catalogue file given by the caller then replaces the catalogue path in either
 * layout.
 */
#include "core/Locations.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/Paths.h"
#include "core/SystemPackage.h"

namespace vexo {

namespace {

// Appends "/" only when it is missing, so "/opt/x" and "/opt/x/" both give "/opt/x/"; an empty
// string becomes "/".
QString withSeparator(QString dir) {
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString userFolder(QStandardPaths::StandardLocation where) {
    return withSeparator(
        QDir(QStandardPaths::writableLocation(where)).filePath(QStringLiteral("VexoCatalog")));
}

}  // namespace

QString installedDataDir(const QString& programDir) {
    QDir bin(programDir);
    // Only a folder named exactly "bin" counts; for "/usr/bin" the data folder looked for is
    // "/usr/share/vexo-catalog".
    if (bin.dirName() != QLatin1String("bin"))
        return QString();
    const QString data =
        QDir(bin.absolutePath() + QStringLiteral("/../share/vexo-catalog")).canonicalPath();
    // canonicalPath is empty when the folder does not exist, and an empty result makes the caller
    // choose the portable layout.
    return data.isEmpty() ? QString() : withSeparator(data);
}

Locations Locations::portable(const QString& dir) {
    Locations l;
    l.layout = Layout::Portable;
    l.programDir = withSeparator(dir);
    l.dataDir = l.programDir;
    l.catalogueFile = l.programDir + QStringLiteral("vexo.db");
    // The settings live in the same folder, so they take the catalogue's writability.
    l.catalogueWritable = isDirectoryWritable(l.programDir);
    l.settingsDir = l.programDir;
    l.settingsWritable = l.catalogueWritable;
    l.distributionFiles = {l.programDir + QStringLiteral("distribution.ini")};
    l.logFile = l.programDir + QStringLiteral("__debug.txt");
    l.downloadDir = resolveDownloadDir(l.programDir);
    return l;
}

Locations Locations::forProgram(const QString& programDir, const QString& catalogueFile) {
    const QString data = installedDataDir(programDir);
    Locations l;
    if (data.isEmpty()) {
        l = portable(programDir);
    } else {
        l.layout = Layout::Installed;
        l.programDir = withSeparator(programDir);
        l.dataDir = data;
        const QString userData = userFolder(QStandardPaths::GenericDataLocation);
        const QString userConfig = userFolder(QStandardPaths::GenericConfigLocation);
        // Created before the writability checks below, which return false for a folder that does
        // not exist.
        QDir().mkpath(userData);
        QDir().mkpath(userConfig);
        l.shippedCatalogue = data + QStringLiteral("vexo.db");
        l.catalogueFile = userData + QStringLiteral("vexo.db");
        l.catalogueWritable = isDirectoryWritable(userData);
        l.settingsDir = userConfig;
        l.settingsWritable = isDirectoryWritable(userConfig);
        l.distributionFiles = {QStringLiteral("/etc/vexo-catalog/distribution.ini"),
                               data + QStringLiteral("distribution.ini")};
        l.logFile = userData + QStringLiteral("__debug.txt");
        l.downloadDir = resolveDownloadDir(userData);
        l.packageVersion = systemPackageVersionIn(data);
    }
    // The given catalogue's own folder decides its writability, and there is no shipped copy to
    // seed it from.
    if (!catalogueFile.isEmpty()) {
        const QFileInfo file(catalogueFile);
        l.catalogueFile = file.absoluteFilePath();
        l.catalogueWritable = isDirectoryWritable(file.absolutePath());
        l.shippedCatalogue.clear();
    }
    return l;
}

}  // namespace vexo
