#pragma once

#include <QString>
#include <functional>

namespace vexo::settings {

// How the program reaches the internet. Whoever needs it creates a fresh record, loads it from
// the settings file and drops it after use; dialogs edit a record their caller owns.
struct ProxySettings {
    QString server;  // manual proxy host
    int port = 0;    // below 1: no port
    QString username;
    QString password;
    bool useProxy = false;   // false: direct connection
    bool proxyAuto = false;  // with useProxy: true = system proxy, false = server and port
};

// Where the proxy that the HTTP client is given came from.
enum class ProxySource {
    None,         // no proxy: a direct connection
    Manual,       // the settings file's server and port
    Desktop,      // Qt's system proxy lookup (the desktop's settings, PAC files, and on Linux the
                  // proxy variables as libproxy reads them when no desktop settings exist)
    Environment,  // http_proxy or HTTP_PROXY, read when the lookup named no HTTP proxy
};
// "none", "manual", "desktop", "environment".
QString proxySourceName(ProxySource source);

// What the HTTP client is given: a proxy, or (useProxy false, everything empty, source None) a
// direct connection.
struct EffectiveProxy {
    bool useProxy = false;
    QString host;
    int port = 0;
    QString username;
    QString password;
    ProxySource source = ProxySource::None;
};

// Server and port named by a system proxy text ("host:port", or a WinINet list whose "http="
// entry is taken); port 0 when there is none or it is not a number.
struct SystemProxy {
    QString server;
    int port = 0;
};
SystemProxy parseSystemProxyText(QString text);

// The system's answer: a proxy text as parseSystemProxyText takes it and where it came from. A
// bare text stands for the desktop's answer, so a test can give "host:port".
struct SystemProxyAnswer {
    SystemProxyAnswer() = default;
    SystemProxyAnswer(QString proxyText)  // implicit on purpose: seams return a QString
        : text(std::move(proxyText)),
          source(text.isEmpty() ? ProxySource::None : ProxySource::Desktop) {}
    SystemProxyAnswer(QString proxyText, ProxySource from)
        : text(std::move(proxyText)), source(from) {}
    QString text;
    ProxySource source = ProxySource::None;
};

// Replaces the system lookup (tests); empty means the real one.
using SystemProxyFn = std::function<SystemProxyAnswer()>;

// The system proxy for the update server (the base URL of distribution.ini in the program
// folder, asked as http): Qt's lookup, else the proxy variables.
SystemProxyAnswer lookUpSystemProxy(const QString& programDir);

// "VexoCatalog.ini" in the program folder.
QString settingsFilePath(const QString& programDir);

// Without a settings file sets useProxy and proxyAuto and leaves the rest; otherwise reads the
// six keys of section "Proxy", each falling back to its own default.
void loadProxySettings(const QString& programDir, ProxySettings& settings);

// Writes the six keys (the password always protected) when the program folder is writable;
// otherwise does nothing. An empty password leaves a stored one that is protected for someone
// else as it is. Throws vexo::Error naming the file when the write fails.
void saveProxySettings(const QString& programDir, bool programDirWritable,
                       const ProxySettings& settings);

// Loads the record (a missing file means the system proxy), takes the system proxy into server
// and port in that mode, and gives the proxy the HTTP client is to use and where it came from.
EffectiveProxy resolveEffectiveProxy(const QString& programDir, ProxySettings& settings,
                                     const SystemProxyFn& systemProxy = {});

// The password as the settings file holds it: uppercase hexadecimal of the protected bytes.
QString encodeStoredPassword(const QString& password);
// Hexadecimal (either case) read pair by pair up to the first pair that is not hexadecimal;
// protected bytes give the password, protected bytes this user cannot unprotect give none, and
// anything else is an earlier unprotected value in the system code page.
QString decodeStoredPassword(const QString& hex);

}  // namespace vexo::settings
