#include "settings/ProxySettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "platform/Ansi.h"
#include "platform/Protect.h"
#include "platform/SystemProxy.h"
#include "settings/Distribution.h"
#include "settings/IniFile.h"

namespace vexo::settings {

namespace {

const QString kSection = QStringLiteral("Proxy");
const QString kUseProxy = QStringLiteral("UseProxy");
const QString kProxyAuto = QStringLiteral("ProxyAuto");
const QString kServer = QStringLiteral("Server");
const QString kPort = QStringLiteral("Port");
const QString kUsername = QStringLiteral("Username");
const QString kPassword = QStringLiteral("Password");

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// The stored hexadecimal text, pair by pair, up to the first pair that is not hexadecimal.
QByteArray storedBytes(const QString& hex) {
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = hexDigit(hex[i]);
        const int lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        bytes.append(char(hi * 16 + lo));
    }
    return bytes;
}

// Protected under a key this user does not hold: another account's, or a key file since lost.
bool protectedForSomeoneElse(const QString& hex) {
    const QByteArray bytes = storedBytes(hex);
    return platform::isProtectedForm(bytes) && !platform::unprotectData(bytes);
}

}  // namespace

QString proxySourceName(ProxySource source) {
    switch (source) {
        case ProxySource::Manual:
            return QStringLiteral("manual");
        case ProxySource::Desktop:
            return QStringLiteral("desktop");
        case ProxySource::Environment:
            return QStringLiteral("environment");
        case ProxySource::None:
            break;
    }
    return QStringLiteral("none");
}

SystemProxy parseSystemProxyText(QString text) {
    SystemProxy result;
    if (text.isEmpty())
        return result;
    const QString http = QStringLiteral("http=");
    if (const qsizetype at = text.indexOf(http); at >= 0) {
        text = text.mid(at + http.size());
        if (const qsizetype space = text.indexOf(QLatin1Char(' ')); space >= 0)
            text.truncate(space);
        else if (const qsizetype semi = text.indexOf(QLatin1Char(';')); semi >= 0)
            text.truncate(semi);
    }
    if (const qsizetype colon = text.indexOf(QLatin1Char(':')); colon >= 0) {
        result.port = parseInteger(text.mid(colon + 1)).value_or(0);
        text.truncate(colon);
    }
    result.server = text;
    return result;
}

QString settingsFilePath(const QString& programDir) {
    return QDir(programDir).filePath(QStringLiteral("VexoCatalog.ini"));
}

void loadProxySettings(const QString& programDir, ProxySettings& settings) {
    const QString path = settingsFilePath(programDir);
    if (!QFileInfo::exists(path)) {
        settings.useProxy = true;
        settings.proxyAuto = true;
        return;
    }
    const IniFile ini(path);
    settings.useProxy = ini.readBool(kSection, kUseProxy, true);
    settings.proxyAuto = ini.readBool(kSection, kProxyAuto, true);
    settings.server = ini.readString(kSection, kServer);
    settings.port = ini.readInteger(kSection, kPort, 0);
    settings.username = ini.readString(kSection, kUsername);
    settings.password = decodeStoredPassword(ini.readString(kSection, kPassword));
}

void saveProxySettings(const QString& programDir, bool programDirWritable,
                       const ProxySettings& settings) {
    if (!programDirWritable)
        return;
    // Protect first: if that fails, the file is left as it was.
    const QString password = encodeStoredPassword(settings.password);
    IniFile ini(settingsFilePath(programDir));
    const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    ini.writeString(kSection, kUseProxy, flag(settings.useProxy));
    ini.writeString(kSection, kProxyAuto, flag(settings.proxyAuto));
    ini.writeString(kSection, kServer, settings.server.trimmed());
    ini.writeString(kSection, kPort, QString::number(settings.port));
    ini.writeString(kSection, kUsername, settings.username);
    // Such a password reads as none; it stays, for its owner, until this user enters one.
    if (!settings.password.isEmpty() ||
        !protectedForSomeoneElse(ini.readString(kSection, kPassword)))
        ini.writeString(kSection, kPassword, password);
    ini.save();
}

SystemProxyAnswer lookUpSystemProxy(const QString& programDir) {
    // The text rule takes the "http=" entry of a list: ask for the proxy of plain HTTP.
    // A portable program keeps distribution.ini beside its settings; an installed one has read
    // its own at start-up.
    const QString beside = QDir(programDir).filePath(QStringLiteral("distribution.ini"));
    QUrl url(QFile::exists(beside) ? Distribution::loadFile(beside).updateBaseUrl
                                   : Distribution::current().updateBaseUrl);
    url.setScheme(QStringLiteral("http"));
    if (QString text = platform::desktopProxyText(url); !text.isEmpty())
        return {std::move(text), ProxySource::Desktop};
    if (QString text = platform::environmentProxyText(url); !text.isEmpty())
        return {std::move(text), ProxySource::Environment};
    return {};
}

EffectiveProxy resolveEffectiveProxy(const QString& programDir, ProxySettings& settings,
                                     const SystemProxyFn& systemProxy) {
    settings.useProxy = true;
    settings.proxyAuto = true;
    loadProxySettings(programDir, settings);
    ProxySource source = ProxySource::Manual;
    if (settings.useProxy && settings.proxyAuto) {
        const SystemProxyAnswer answer =
            systemProxy ? systemProxy() : lookUpSystemProxy(programDir);
        const SystemProxy sys = parseSystemProxyText(answer.text);
        settings.server = sys.server;
        settings.port = sys.port;
        source = answer.source;
    }
    EffectiveProxy result;
    if (settings.useProxy && !settings.server.isEmpty() && settings.port > 0) {
        result.useProxy = true;
        result.host = settings.server;
        result.port = settings.port;
        result.username = settings.username;
        result.password = settings.password;
        result.source = source;
    }
    return result;
}

QString encodeStoredPassword(const QString& password) {
    // Nothing to hide in an empty password; an empty value also reads back as empty.
    if (password.isEmpty())
        return {};
    return QString::fromLatin1(platform::protectData(password.toUtf8()).toHex().toUpper());
}

QString decodeStoredPassword(const QString& hex) {
    const QByteArray bytes = storedBytes(hex);
    if (const auto plain = platform::unprotectData(bytes))
        return QString::fromUtf8(*plain);
    // Taken as an earlier plain value, it would be garbage sent to the proxy and, saved again
    // under this user's key, its owner's password lost.
    if (platform::isProtectedForm(bytes))
        return {};
    return platform::fromAnsi(bytes);
}

}  // namespace vexo::settings
