#pragma once

#include <QString>
#include <functional>

namespace vexo::ui {

// The desktop's default "open" action for a web address, a mail link or a file. Returns false
// when the desktop could not start it. Tests replace the action to see what would be opened.
bool shellOpen(const QString& target);
void setShellOpenHook(std::function<bool(const QString&)> hook);

}  // namespace vexo::ui
