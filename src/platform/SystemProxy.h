#pragma once

#include <QString>

class QUrl;

namespace vexo::platform {

// System proxies as WinINet-style proxy texts: "host:port", or "host" when no port is named;
// empty when there is none.

// The first HTTP proxy that Qt's system proxy lookup names for url: the desktop's settings and
// PAC files through libproxy where Qt has it (on Linux libproxy also reads http_proxy when no
// desktop settings exist). Empty when the lookup prefers a direct connection.
QString desktopProxyText(const QUrl& url);

// http_proxy, then HTTP_PROXY; empty when neither is set or no_proxy (else NO_PROXY) exempts
// url's host.
QString environmentProxyText(const QUrl& url);

// "http://user:pw@host:3128/" -> "host:3128"; a bare "host:port" stays as it is. Credentials in
// the variable are not used: the settings file holds the proxy user. Empty for an unusable text.
QString proxyTextFromUrl(const QString& value);

// A no_proxy list (names separated by commas or blanks) exempts host when it names the host or
// a domain above it ("lan" and ".lan" both exempt "proxy.lan"), or is "*". Addresses are
// compared as text; address ranges are not understood.
bool noProxyExempts(const QString& noProxy, const QString& host);

}  // namespace vexo::platform
