#include "core/SystemPackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace vexo {

QString systemPackageVersionIn(const QString& dataDir) {
    if (dataDir.isEmpty())
        return QString();
    QFile note(QDir(dataDir).filePath(QLatin1String(kSystemPackageNoteName)));
    if (!note.open(QIODevice::ReadOnly))
        return QString();
    const QString version = QString::fromLatin1(note.read(256)).trimmed();
    return versionNumber(version) ? version : QString();
}

std::optional<qint64> versionNumber(const QString& version) {
    QString upstream = version.section(QLatin1Char('-'), 0, 0);
    // An epoch ("1:") would outrank every version; the program's versions never carry one.
    if (upstream.contains(QLatin1Char(':')))
        return std::nullopt;
    upstream.remove(QLatin1Char('.'));
    bool ok = false;
    const qint64 n = upstream.toLongLong(&ok);
    if (!ok || n < 0 || upstream.isEmpty())
        return std::nullopt;
    return n;
}

QString systemPrefix() {
    const QString prefix = qEnvironmentVariable("VEXO_SYSTEM_PREFIX");
    return prefix.isEmpty() ? QStringLiteral("/usr") : prefix;
}

std::optional<NewerSystemProgram> newerSystemProgram(const QString& ownDataDir,
                                                     const QString& ownVersion) {
    // Only a user-level installation gives way: a portable copy has no package data folder, and
    // the package's own program is never replaced by itself.
    if (ownDataDir.isEmpty() || !systemPackageVersionIn(ownDataDir).isEmpty())
        return std::nullopt;
    const QString prefix = systemPrefix();
    const QString systemData = QDir(prefix).filePath(QStringLiteral("share/vexo-catalog"));
    if (QFileInfo(systemData).canonicalFilePath() == QFileInfo(ownDataDir).canonicalFilePath())
        return std::nullopt;
    const QString packageVersion = systemPackageVersionIn(systemData);
    const std::optional<qint64> theirs = versionNumber(packageVersion);
    const std::optional<qint64> ours = versionNumber(ownVersion);
    if (!theirs || (ours && *theirs <= *ours))
        return std::nullopt;
    const QFileInfo program(QDir(prefix).filePath(QStringLiteral("bin/VexoCatalog")));
    if (!program.isFile() || !program.isExecutable())
        return std::nullopt;
    return NewerSystemProgram{program.absoluteFilePath(), packageVersion};
}

bool systemSourcesOfferPackage() {
    const QString aptCache = QStandardPaths::findExecutable(QStringLiteral("apt-cache"));
    if (aptCache.isEmpty())
        return false;
    QProcess policy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    policy.setProcessEnvironment(env);
    policy.setStandardInputFile(QProcess::nullDevice());
    policy.start(aptCache, {QStringLiteral("policy"), QString::fromLatin1(kSystemPackageName)});
    if (!policy.waitForFinished(30000) || policy.exitStatus() != QProcess::NormalExit) {
        policy.kill();
        policy.waitForFinished();
        return false;
    }
    // The version table lists, under each version, the priority and origin of every source
    // that has it: "500 http://host/apt stable/main amd64 Packages". The installed package's
    // own origin is the dpkg status file.
    bool table = false;
    for (const QByteArray& line : policy.readAllStandardOutput().split('\n')) {
        if (line.trimmed() == "Version table:") {
            table = true;
            continue;
        }
        if (!table)
            continue;
        const QList<QByteArray> words = line.simplified().split(' ');
        bool priority = false;
        words.value(0).toInt(&priority);
        if (priority && words.size() >= 2 && words[1].contains(':'))
            return true;
    }
    return false;
}

}  // namespace vexo
