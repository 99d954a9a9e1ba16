#pragma once

#include <QString>

namespace vexo::platform {

// The proxy the system is configured with, as a WinINet-style proxy text ("host:port", or a
// list such as "http=host:port;https=..."), empty when none is set. Here it comes from
// http_proxy, then HTTP_PROXY.
QString systemProxyText();

// "http://user:pw@host:3128/" -> "host:3128"; a bare "host:port" stays as it is. Credentials in
// the variable are not used: the settings file holds the proxy user. Empty for an unusable text.
QString proxyTextFromUrl(const QString& value);

}  // namespace vexo::platform
