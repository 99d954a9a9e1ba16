/*
 * Opens a target with the desktop's default handler. When tests set a hook, the target goes to
 * that function instead of the desktop.
 */
#include "ui/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace vexo::ui {

namespace {
std::function<bool(const QString&)>& hook() {
    static std::function<bool(const QString&)> h;
    return h;
}
}  // namespace

void setShellOpenHook(std::function<bool(const QString&)> h) {
    hook() = std::move(h);
}

bool shellOpen(const QString& target) {
    if (hook())
        return hook()(target);
    const QUrl url = QFileInfo(target).isAbsolute() && QFileInfo::exists(target)
                         ? QUrl::fromLocalFile(target)
                         : QUrl(target, QUrl::TolerantMode);
    return QDesktopServices::openUrl(url);
}

}  // namespace vexo::ui
