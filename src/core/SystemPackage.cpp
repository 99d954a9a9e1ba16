#include "core/SystemPackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "core/DebianVersion.h"

namespace vexo {

QString systemPackageVersionIn(const QString& dataDir) {
    if (dataDir.isEmpty())
        return QString();
    QFile note(QDir(dataDir).filePath(QLatin1String(kSystemPackageNoteName)));
    if (!note.open(QIODevice::ReadOnly))
        return QString();
    const QString version = QString::fromLatin1(note.read(256)).trimmed();
    return isDebianVersion(version) ? version : QString();
}

QString systemPrefix() {
#ifdef VEXO_TEST_HOOKS
    // A test build's package tests unpack the package into a scratch root; a released program
    // never lets the environment choose which program it starts.
    const QString prefix = qEnvironmentVariable("VEXO_SYSTEM_PREFIX");
    if (!prefix.isEmpty())
        return prefix;
#endif
    return QStringLiteral("/usr");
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
    // The program's version is the package's upstream part: another revision of the same
    // version is the same program.
    if (packageVersion.isEmpty() ||
        (isDebianVersion(ownVersion) &&
         compareDebianVersions(upstreamVersion(packageVersion), upstreamVersion(ownVersion)) <= 0))
        return std::nullopt;
    const QFileInfo program(QDir(prefix).filePath(QStringLiteral("bin/VexoCatalog")));
    if (!program.isFile() || !program.isExecutable())
        return std::nullopt;
    return NewerSystemProgram{program.absoluteFilePath(), packageVersion};
}

QString systemSourcesCandidate() {
    const QString aptCache = QStandardPaths::findExecutable(QStringLiteral("apt-cache"));
    if (aptCache.isEmpty())
        return QString();
    QProcess policy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    policy.setProcessEnvironment(env);
    policy.setStandardInputFile(QProcess::nullDevice());
    policy.start(aptCache, {QStringLiteral("policy"), QString::fromLatin1(kSystemPackageName)});
    if (!policy.waitForFinished(30000) || policy.exitStatus() != QProcess::NormalExit) {
        policy.kill();
        policy.waitForFinished();
        return QString();
    }
    return candidateFromPolicy(policy.readAllStandardOutput());
}

QString candidateFromPolicy(const QByteArray& output) {
    // "  Candidate: 1.0.0.45-1", then the version table: each version on a line of its own
    // ("     1.0.0.45-1 500", " *** 1.0.0.44-1 100" for the installed one), and under it, further
    // in, the priority and origin of every source that has it ("        500 http://host/apt
    // stable/main amd64 Packages"); the installed package's own origin is the dpkg status file.
    QString candidate;
    QString version;  // the version whose sources are being listed
    bool table = false;
    for (const QByteArray& line : output.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("Candidate:")) {
            candidate = QString::fromLatin1(trimmed.mid(10).trimmed());
            continue;
        }
        if (trimmed == "Version table:") {
            table = true;
            continue;
        }
        if (!table || trimmed.isEmpty())
            continue;
        const QList<QByteArray> words = trimmed.simplified().split(' ');
        if (!line.startsWith("        ")) {
            version =
                QString::fromLatin1(words.value(0) == "***" ? words.value(1) : words.value(0));
            continue;
        }
        bool priority = false;
        words.value(0).toInt(&priority);
        if (priority && words.size() >= 2 && words[1].contains(':') && version == candidate &&
            isDebianVersion(candidate))
            return candidate;
    }
    return QString();
}

}  // namespace vexo
