#include "core/StartProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <cstdio>

namespace vexo {

namespace {
// Quiet, for this user, and gone when done.
const QStringList kInstallerArguments = {QStringLiteral("--remove-self")};
}  // namespace

bool startProgram(const QString& program, const QStringList& arguments, const QString& logFile) {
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
    return process.startDetached();
}

bool startInstaller(const QString& path) {
    const QFileInfo download(path);
    if (!download.isFile())
        return false;
    const QDir dir = download.absoluteDir();
    QTemporaryFile slot(dir.filePath(QStringLiteral(".vexosetup-XXXXXX")));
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
    const QString log = dir.filePath(QStringLiteral("vexosetup.log"));
    QFile::remove(log);  // the log of this installation only
    const bool started =
        QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                       QFileDevice::WriteUser | QFileDevice::ExeUser) &&
        startProgram(run, kInstallerArguments, log);
    if (!started)
        QFile::remove(run);
    return started;
}

}  // namespace vexo
