/*
 * Turns proxy settings into "host:port" texts from two sources: Qt's system proxy lookup for a
 * URL, and the http_proxy and no_proxy environment variables. Both paths end in hostPortText,
 * which leaves the port out when none is known.
 */
#include "platform/SystemProxy.h"

#include <QNetworkProxyFactory>
#include <QRegularExpression>
#include <QUrl>

namespace vexo::platform {

namespace {

QString hostPortText(const QString& host, int port) {
    // Zero or a negative value means no port: ("proxy", 3128) gives "proxy:3128", ("proxy", -1)
    // gives "proxy".
    return port > 0 ? host + QLatin1Char(':') + QString::number(port) : host;
}

QString firstSetVariable(const char* lower, const char* upper) {
    for (const char* name : {lower, upper}) {
        const QString value = qEnvironmentVariable(name);
        // A variable holding only blanks counts as unset, so the uppercase name is tried next.
        if (!value.trimmed().isEmpty())
            return value;
    }
    return {};
}

}  // namespace

QString desktopProxyText(const QUrl& url) {
    if (url.host().isEmpty())
        return {};
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy& proxy : proxies) {
        // The list is in order of preference; Qt ends it with a direct connection.
        if (proxy.type() == QNetworkProxy::NoProxy)
            return {};
        // SOCKS and other proxy types are passed over; only an HTTP kind with a host name is
        // returned.
        if ((proxy.type() == QNetworkProxy::HttpProxy ||
             proxy.type() == QNetworkProxy::HttpCachingProxy) &&
            !proxy.hostName().isEmpty())
            return hostPortText(proxy.hostName(), proxy.port());
    }
    return {};
}

QString environmentProxyText(const QUrl& url) {
    const QString value = firstSetVariable("http_proxy", "HTTP_PROXY");
    // no_proxy is consulted only once an http_proxy value exists.
    if (value.isEmpty() || noProxyExempts(firstSetVariable("no_proxy", "NO_PROXY"), url.host()))
        return {};
    return proxyTextFromUrl(value);
}

QString proxyTextFromUrl(const QString& value) {
    const QString text = value.trimmed();
    if (text.isEmpty())
        return {};
    // Without a scheme QUrl would take "host" of "host:3128" for the scheme.
    const QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text,
                   QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return hostPortText(url.host(), url.port());
}

bool noProxyExempts(const QString& noProxy, const QString& host) {
    if (host.isEmpty())
        return false;
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    // Example: "*.lan" and ".lan" both reduce to "lan", which exempts "lan" and "proxy.lan" but
    // not "mylan".
    for (QString entry : noProxy.split(separators, Qt::SkipEmptyParts)) {
        if (entry == QLatin1String("*"))
            return true;
        if (entry.startsWith(QLatin1String("*.")))
            entry.remove(0, 1);
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (entry.isEmpty())
            continue;
        if (host.compare(entry, Qt::CaseInsensitive) == 0 ||
            host.endsWith(QLatin1Char('.') + entry, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

}  // namespace vexo::platform
