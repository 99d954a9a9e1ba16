#include "platform/SystemProxy.h"

#include <QUrl>

namespace vexo::platform {

QString proxyTextFromUrl(const QString& value) {
    const QString text = value.trimmed();
    if (text.isEmpty())
        return {};
    // Without a scheme QUrl would take "host" of "host:3128" for the scheme.
    const QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text,
                   QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const int port = url.port();
    return port > 0 ? url.host() + QLatin1Char(':') + QString::number(port) : url.host();
}

QString systemProxyText() {
    for (const char* name : {"http_proxy", "HTTP_PROXY"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.trimmed().isEmpty())
            return proxyTextFromUrl(value);
    }
    return {};
}

}  // namespace vexo::platform
