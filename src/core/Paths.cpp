/*
 * Folder and version helpers: a writability probe that creates and then deletes a temporary file,
 * the per-user download folder with a fallback to the program folder, and a version text that
 * tests can replace through an atomic pointer.
 */
#include "core/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <atomic>

namespace vexo {

bool isDirectoryWritable(const QString& dir) {
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return false;
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral("_XXXXXX.tmp")));
    // Auto-removal is off so that the probe is deleted explicitly, and the result of that deletion
    // decides the answer too.
    probe.setAutoRemove(false);
    if (!probe.open())
        return false;
    const QString name = probe.fileName();
    probe.close();
    return QFile::remove(name);
}

QString resolveDownloadDir(const QString& programDir) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return programDir;
    const QString dir = QDir(base).filePath(QStringLiteral("VexoCatalog"));
    if (!QDir().mkpath(dir))
        return programDir;
    return dir + QDir::separator();
}

QString executableDir() {
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

namespace {
// The string it points to is not owned here; the caller must keep it alive until it resets the
// pointer to nullptr.
std::atomic<const QString*> g_versionOverride{nullptr};
}

void setFileVersionOverride(const QString* version) {
    g_versionOverride.store(version);
}

QString fileVersionString() {
    if (const QString* v = g_versionOverride.load())
        return *v;
#ifdef VEXO_VERSION
    return QStringLiteral(VEXO_VERSION);
#else
    return QString();
#endif
}

}  // namespace vexo
