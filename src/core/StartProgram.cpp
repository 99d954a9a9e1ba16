#include "core/StartProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cstdio>
#include <optional>

#include "core/Paths.h"

#ifdef Q_OS_UNIX
#include <signal.h>

#include <cerrno>
#endif

namespace vexo {

namespace {

// Quiet, for this user, and gone when done.
const QStringList kInstallerArguments = {QStringLiteral("--remove-self")};
const QString kRunPrefix = QStringLiteral(".vexosetup-");

QString fileIn(const QDir& dir, const char* name) {
    return dir.filePath(QLatin1String(name));
}

// The note of a started installation: its process and the name it runs under in the folder.
struct Pending {
    qint64 pid = 0;
    QString runName;
};

bool writePending(const QString& path, const Pending& p) {
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write("pid=" + QByteArray::number(p.pid) + "\nfile=" + QFile::encodeName(p.runName) +
                   '\n') > 0 &&
           f.commit();
}

std::optional<Pending> readPending(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    Pending p;
    for (const QByteArray& line : f.read(4096).split('\n')) {
        if (line.startsWith("pid="))
            p.pid = line.mid(4).toLongLong();
        else if (line.startsWith("file="))
            p.runName = QFile::decodeName(line.mid(5));
    }
    // Only a name of our own making, in this folder.
    if (!p.runName.startsWith(kRunPrefix) || p.runName.contains(QLatin1Char('/')) ||
        p.runName.contains(QLatin1Char('\\')))
        p.runName.clear();
    return p;
}

// Whether the process runs the installer still. Linux names the script a process runs in its
// command line, so an id the system has since given to another process does not count (after a
// restart of the machine, say).
bool installerRuns(const QDir& dir, const Pending& p) {
    if (p.pid <= 0 || p.runName.isEmpty() || !QFileInfo::exists(dir.filePath(p.runName)))
        return false;
#ifdef Q_OS_UNIX
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(p.pid));
    if (cmdline.open(QIODevice::ReadOnly))
        return cmdline.readAll().contains(QFile::encodeName(p.runName));
    if (QFileInfo::exists(QStringLiteral("/proc/self/cmdline")))
        return false;
    return ::kill(static_cast<pid_t>(p.pid), 0) == 0 || errno == EPERM;
#else
    return true;  // its copy is there still
#endif
}

}  // namespace

bool startProgram(const QString& program, const QStringList& arguments, const QString& logFile,
                  qint64* pid) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.setStandardInputFile(QProcess::nullDevice());
    QString output = QProcess::nullDevice();
    if (!logFile.isEmpty()) {
        // A log that cannot be written must not keep the program from starting.
        QFile probe(logFile);
        if (probe.open(QIODevice::WriteOnly | QIODevice::Append))
            output = logFile;
    }
    process.setStandardOutputFile(output, QIODevice::Append);
    process.setStandardErrorFile(output, QIODevice::Append);
    return process.startDetached(pid);
}

bool startInstaller(const QString& path) {
    const QFileInfo download(path);
    if (!download.isFile())
        return false;
    const QDir dir = download.absoluteDir();
    QTemporaryFile slot(dir.filePath(kRunPrefix + QStringLiteral("XXXXXX")));
    slot.setAutoRemove(false);
    if (!slot.open())
        return false;
    const QString run = slot.fileName();
    slot.close();
    // rename() replaces the slot in one step: the installer is always under one of its names.
    if (std::rename(QFile::encodeName(download.absoluteFilePath()).constData(),
                    QFile::encodeName(run).constData()) != 0) {
        QFile::remove(run);
        return false;
    }
    // The log and the outcome of this installation only.
    const QString log = fileIn(dir, kInstallerLogName);
    const QString result = fileIn(dir, kInstallerResultName);
    const QString pending = fileIn(dir, kInstallerPendingName);
    QFile::remove(log);
    QFile::remove(result);
    QFile::remove(pending);
    qint64 pid = 0;
    const bool started =
        QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                       QFileDevice::WriteUser | QFileDevice::ExeUser) &&
        startProgram(run, kInstallerArguments + QStringList{QStringLiteral("--result"), result},
                     log, &pid);
    if (!started) {
        QFile::remove(run);
        return false;
    }
    // Noted after the start: an installer that ends before the note is written has written its
    // outcome already, and the note still leads to it.
    writePending(pending, {pid, QFileInfo(run).fileName()});
    return true;
}

InstallationOutcome takeInstallationOutcome(const QString& dir) {
    const QDir d(dir);
    const QString pendingPath = fileIn(d, kInstallerPendingName);
    const std::optional<Pending> pending = readPending(pendingPath);
    if (!pending)
        return InstallationOutcome::None;
    const QString resultPath = fileIn(d, kInstallerResultName);
    InstallationOutcome outcome = InstallationOutcome::Failed;
    QFile result(resultPath);
    if (result.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int status = result.readLine(64).trimmed().toInt(&ok);
        if (ok && status == 0)
            outcome = InstallationOutcome::Succeeded;
        result.close();
    } else if (installerRuns(d, *pending)) {
        return InstallationOutcome::Running;
    } else if (!pending->runName.isEmpty()) {
        // A killed installer leaves its copy behind.
        QFile::remove(d.filePath(pending->runName));
    }
    QFile::remove(resultPath);
    QFile::remove(pendingPath);
    return outcome;
}

}  // namespace vexo
