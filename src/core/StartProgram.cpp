#include "core/StartProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cstdio>
#include <optional>

#include "core/DebianVersion.h"
#include "core/Paths.h"
#include "core/SystemPackage.h"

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

// The note of a started installation: its process, the name it runs under in the folder and,
// for a system package, the version it brings.
struct Pending {
    qint64 pid = 0;
    QString runName;
    QString version;
};

bool writePending(const QString& path, const Pending& p) {
    QSaveFile f(path);
    QByteArray note =
        "pid=" + QByteArray::number(p.pid) + "\nfile=" + QFile::encodeName(p.runName) + '\n';
    if (!p.version.isEmpty())
        note += "version=" + p.version.toLatin1() + '\n';
    return f.open(QIODevice::WriteOnly) && f.write(note) > 0 && f.commit();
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
        else if (line.startsWith("version="))
            p.version = QString::fromLatin1(line.mid(8));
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

namespace {

// Moves a download to a hidden name of its own in its folder (rename() replaces the slot in one
// step, so the file is always under one of its names); "" when it cannot.
QString moveToRunName(const QFileInfo& download, const QString& suffix) {
    const QDir dir = download.absoluteDir();
    QTemporaryFile slot(dir.filePath(kRunPrefix + QStringLiteral("XXXXXX") + suffix));
    slot.setAutoRemove(false);
    if (!slot.open())
        return QString();
    const QString run = slot.fileName();
    slot.close();
    if (std::rename(QFile::encodeName(download.absoluteFilePath()).constData(),
                    QFile::encodeName(run).constData()) != 0) {
        QFile::remove(run);
        return QString();
    }
    return run;
}

struct Started {
    QString log, result, pending;
};

// The log and the outcome of this installation only.
Started clearNotes(const QDir& dir) {
    Started s{fileIn(dir, kInstallerLogName), fileIn(dir, kInstallerResultName),
              fileIn(dir, kInstallerPendingName)};
    QFile::remove(s.log);
    QFile::remove(s.result);
    QFile::remove(s.pending);
    return s;
}

}  // namespace

bool startInstaller(const QString& path) {
    const QFileInfo download(path);
    if (!download.isFile())
        return false;
    const QString run = moveToRunName(download, QString());
    if (run.isEmpty())
        return false;
    const QDir dir = download.absoluteDir();
    const Started notes = clearNotes(dir);
    qint64 pid = 0;
    const bool started =
        QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                       QFileDevice::WriteUser | QFileDevice::ExeUser) &&
        startProgram(run,
                     kInstallerArguments + QStringList{QStringLiteral("--result"), notes.result},
                     notes.log, &pid);
    if (!started) {
        QFile::remove(run);
        return false;
    }
    // Noted after the start: an installer that ends before the note is written has written its
    // outcome already, and the note still leads to it.
    writePending(notes.pending, {pid, QFileInfo(run).fileName(), {}});
    return true;
}

bool startPackageInstaller(const QString& path, const QString& version) {
    const QFileInfo download(path);
    if (!download.isFile())
        return false;
    // The desktop's software installer when it handles Debian packages; it reads the file after
    // xdg-open has returned, so the file stays until the next start. pkcon is done with it when
    // it ends.
    QStringList command;
    bool keep = false;
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    const QString pkcon = QStandardPaths::findExecutable(QStringLiteral("pkcon"));
    if (!xdgMime.isEmpty() && !xdgOpen.isEmpty()) {
        QProcess query;
        query.setStandardInputFile(QProcess::nullDevice());
        query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                              QStringLiteral("application/vnd.debian.binary-package")});
        if (query.waitForFinished(10000) && query.exitCode() == 0 &&
            !query.readAllStandardOutput().trimmed().isEmpty()) {
            command = {xdgOpen};
            keep = true;
        } else {
            query.kill();
            query.waitForFinished();
        }
    }
    if (command.isEmpty() && !pkcon.isEmpty())
        command = {pkcon, QStringLiteral("install-local"), QStringLiteral("--noninteractive")};
    if (command.isEmpty())
        return false;
    const QString run = moveToRunName(download, QStringLiteral(".deb"));
    if (run.isEmpty())
        return false;
    const Started notes = clearNotes(download.absoluteDir());
    // The command's exit status is the outcome; the arguments reach it as they are, never
    // through the shell's parsing.
    static const QString kScript = QStringLiteral(
        "run=$1 result=$2 keep=$3; shift 3\n"
        "\"$@\" \"$run\"; status=$?\n"
        "[ \"$keep\" = keep ] || rm -f -- \"$run\"\n"
        "printf '%s\\n' \"$status\" >\"$result.new\" && mv -f -- \"$result.new\" \"$result\"\n");
    qint64 pid = 0;
    const bool started = startProgram(
        QStringLiteral("/bin/sh"),
        QStringList{QStringLiteral("-c"), kScript, QStringLiteral("vexo-package-install"), run,
                    notes.result, keep ? QStringLiteral("keep") : QStringLiteral("remove")} +
            command,
        notes.log, &pid);
    if (!started) {
        QFile::remove(run);
        return false;
    }
    writePending(notes.pending, {pid, QFileInfo(run).fileName(), version});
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
        // The system's installer may end well without installing anything (the administrator
        // declined): only the newer program counts.
        const QString running = fileVersionString();
        if (outcome == InstallationOutcome::Succeeded && isDebianVersion(pending->version) &&
            (!isDebianVersion(running) ||
             compareDebianVersions(upstreamVersion(running), upstreamVersion(pending->version)) <
                 0))
            outcome = InstallationOutcome::Failed;
        if (!pending->runName.isEmpty())
            QFile::remove(d.filePath(pending->runName));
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
