/*
 * Finds the name of the logged-on account: on Windows from USERDOMAIN and USERNAME, elsewhere from
 * the password entry of the real user id, with $USER as a fallback.
 */
#include "platform/UserAccount.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace vexo::platform {

QString desktopAccountName() {
#ifdef Q_OS_WIN
    const QString domain = qEnvironmentVariable("USERDOMAIN");
    const QString user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        return {};
    return domain.isEmpty() ? user : domain + QLatin1Char('\\') + user;
#else
#ifdef Q_OS_UNIX
    // An entry with an empty name counts as missing, and $USER is used instead.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
#endif
    return qEnvironmentVariable("USER");
#endif
}

}  // namespace vexo::platform
