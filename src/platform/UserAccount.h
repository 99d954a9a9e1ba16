#pragma once

#include <QString>

namespace vexo::platform {

// The account logged on to the desktop, as the credentials dialog proposes it. Windows writes it
// as "DOMAIN\user"; other systems have no domain and give the login name. Empty when unknown.
QString desktopAccountName();

}  // namespace vexo::platform
