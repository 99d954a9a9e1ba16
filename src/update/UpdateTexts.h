#pragma once

#include <QString>

#include "core/SystemPackage.h"
#include "settings/Distribution.h"

// Texts and names the parts of the update run share.
namespace vexo::update::texts {

inline QString executeTitle() {
    return QStringLiteral("THTTPThread::Execute");
}
// The installer's name on the update server and in the download folder, as the distribution
// names it for this platform; never one of the program's own files.
inline QString installerName(const settings::Distribution& dist) {
    return settings::Distribution::isUsableInstallerFileName(dist.installerFileName)
               ? dist.installerFileName
               : settings::Distribution::defaultInstallerFileName();
}
// What the program update downloads: the installer, or the system's package for a program that
// the package installed.
inline QString programDownloadName(const settings::Distribution& dist, bool packaged) {
    return packaged ? QString::fromLatin1(kSystemPackageFileName) : installerName(dist);
}
inline QString noConnectionCaption() {
    return QStringLiteral("Нет соединения с сервером");
}
inline QString noConnectionText() {
    return QStringLiteral(
        "Не удалось установить соединение с сервером.\n 1. Проверьте подключение компьютера к "
        "интернету\n 2. Если для подключения используется прокси, то необходимо указать адрес "
        "прокси-сервера и порт");
}

}  // namespace vexo::update::texts
