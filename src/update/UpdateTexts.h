#pragma once

#include <QString>

// Texts and names the parts of the update run share.
namespace vexo::update::texts {

inline QString executeTitle() {
    return QStringLiteral("THTTPThread::Execute");
}
inline QString installerName() {
    return QStringLiteral("vexosetup_nodb.exe");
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
