/*
 * Tests the proxy settings chain: parsing system proxy text and proxy environment variables, the
 * no_proxy exemption check, and loading, saving and resolving the [Proxy] section of the program
 * folder's ini file. resolveEffectiveProxy reads the file into a ProxySettings record, then takes
 * either the system answer (from the test's lambda, or without one from the real lookup), the
 * manual server and port, or a direct connection, and reports where the result came from.
 * Passwords are stored through protectData, so the fixture keeps the key folder in a temporary
 * directory apart from the program folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUrl>

#include "TestSupport.h"
#include "core/Error.h"
#include "platform/Protect.h"
#include "platform/SystemProxy.h"
#include "settings/IniFile.h"
#include "settings/ProxySettings.h"

using namespace vexo;
using namespace vexo::settings;

namespace {

QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SystemProxyTextTest, HttpEntryOrWholeTextThenPort) {
    struct Case {
        const char* text;
        const char* server;
        int port;
    };
    // Worked cases: with no "http=" entry, "https=b:443;ftp=c:21" is split at its first colon into
    // server "https=b" and port "443;ftp=c:21", which is not a number, so the port is 0. In
    // "host:$50" the port is read as hex, and 0x50 = 80. An "http=" entry ends at a semicolon or a
    // blank.
    const Case cases[] = {
        {"proxy1:3128", "proxy1", 3128},
        {"ftp=f:21;http=webproxy:8080;https=s:443", "webproxy", 8080},
        {"proxy1", "proxy1", 0},
        {"http=a:81;https=b:443", "a", 81},
        // No "http=" entry: the text is taken whole and its port is not a number.
        {"https=b:443;ftp=c:21", "https=b", 0},
        {"http=a:81 https=b:443", "a", 81},
        {"HTTP=a:81", "HTTP=a", 81},  // "http=" is matched with case
        {"host:port", "host", 0},
        {"host:$50", "host", 80},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        const SystemProxy p = parseSystemProxyText(QString::fromUtf8(c.text));
        EXPECT_EQ(p.server, QString::fromUtf8(c.server)) << c.text;
        EXPECT_EQ(p.port, c.port) << c.text;
    }
}

// Clears the proxy variables for one test and puts the old values back.
class ProxyVariables {
public:
    // Saves all four variables, then unsets them, so the test sees none of the machine's proxy
    // settings.
    ProxyVariables() {
        for (const char* name : kNames) {
            saved_.append(qgetenv(name));
            qunsetenv(name);
        }
    }
    // Restores by index into kNames. A null saved value sends the variable back to unset.
    ~ProxyVariables() {
        for (qsizetype i = 0; i < saved_.size(); ++i) {
            if (saved_[i].isNull())
                qunsetenv(kNames[i]);
            else
                qputenv(kNames[i], saved_[i]);
        }
    }
    // Sets each variable given (nullptr: leaves it unset).
    void set(const char* httpLower, const char* httpUpper, const char* noProxy = nullptr) {
        // The fourth slot, NO_PROXY, is always unset by this helper, so only the lowercase
        // no_proxy list can carry exemptions here.
        const char* values[] = {httpLower, httpUpper, noProxy, nullptr};
        for (int i = 0; i < 4; ++i) {
            if (values[i])
                qputenv(kNames[i], values[i]);
            else
                qunsetenv(kNames[i]);
        }
    }

private:
    // Order matters: set() and the destructor match values to names by position.
    static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"};
    QList<QByteArray> saved_;
};

TEST(SystemProxyTextTest, EnvironmentUrlBecomesHostAndPort) {
    struct Case {
        const char* value;
        const char* text;
    };
    // A scheme, credentials, a trailing path and surrounding blanks are all dropped, leaving only
    // host and port.
    const Case cases[] = {
        {"http://host:3128/", "host:3128"}, {"http://user:pw@host:3128", "host:3128"},
        {"host:3128", "host:3128"},         {"  proxy.lan:8080  ", "proxy.lan:8080"},
        {"http://host/", "host"},           {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::proxyTextFromUrl(QString::fromUtf8(c.value)), QString::fromUtf8(c.text))
            << c.value;

    ProxyVariables vars;
    const QUrl server(QStringLiteral("http://update.vexo-auto.ru/ctlg/"));
    vars.set(nullptr, "http://upper:1");
    EXPECT_EQ(platform::environmentProxyText(server), QStringLiteral("upper:1"));
    // With both variables set, the lowercase one wins, and its user and password are not kept.
    vars.set("http://u:p@lower:2/", "http://upper:1");
    EXPECT_EQ(platform::environmentProxyText(server), QStringLiteral("lower:2"));
    vars.set(nullptr, nullptr);
    EXPECT_EQ(platform::environmentProxyText(server), QString());
}

TEST(SystemProxyTextTest, NoProxyExemptsTheHostAndTheDomainsAboveIt) {
    struct Case {
        const char* list;
        bool exempt;
    };
    // Entries are split at commas or blanks and matched whole labels at a time, ignoring case,
    // with a leading "." or "*." allowed. "ru" matches as the host's last label, "auto.ru" does
    // not because it is only the tail of a label, and an entry longer than the host never matches.
    const Case cases[] = {
        {"vexo-auto.ru", true},
        {".vexo-auto.ru", true},
        {"*.vexo-auto.ru", true},
        {"UPDATE.Vexo-Auto.RU", true},
        {"localhost, 127.0.0.1 vexo-auto.ru", true},
        {"*", true},
        {"ru", true},
        {"auto.ru", false},  // names, not tails of letters
        {"other.ru,localhost", false},
        {"update.vexo-auto.ru.lan", false},
        {"", false},
        {" , ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::noProxyExempts(QString::fromUtf8(c.list),
                                           QStringLiteral("update.vexo-auto.ru")),
                  c.exempt)
            << c.list;
}

class ProxySettingsTest : public ::testing::Test {
protected:
    // Each test's key file lives in its own temporary folder, apart from the program folder that
    // holds the ini file.
    void SetUp() override { platform::setProtectConfigDir(keys.path()); }
    void TearDown() override { platform::setProtectConfigDir({}); }

    void writeIni(const QByteArray& bytes) { test::writeFile(ini, bytes); }
    // Loads into a default-built record, so keys missing from the file show the record's own
    // defaults.
    ProxySettings load() {
        ProxySettings r;
        loadProxySettings(dir.path(), r);
        return r;
    }
    // Resolves with a fresh record, handing back the given text as the system proxy answer; the
    // default answer is empty.
    EffectiveProxy resolve(const QString& system = {}) {
        ProxySettings r;
        return resolveEffectiveProxy(dir.path(), r, [system] { return system; });
    }

    test::TempDir dir;   // program folder
    test::TempDir keys;  // the user's configuration folder
    QString ini = dir.file(QStringLiteral("VexoCatalog.ini"));
};

TEST_F(ProxySettingsTest, NoFileMeansSystemSettingsAndLeavesTheRest) {
    ProxySettings r;
    r.server = QStringLiteral("kept");
    r.port = 5;
    // With no file, only the two flags are set, both to true; the server and port fields keep what
    // the caller put there.
    loadProxySettings(dir.path(), r);
    EXPECT_TRUE(r.useProxy);
    EXPECT_TRUE(r.proxyAuto);
    EXPECT_EQ(r.server, QStringLiteral("kept"));
    EXPECT_EQ(r.port, 5);

    const EffectiveProxy p = resolve(QStringLiteral("ftp=f:21;http=webproxy:8080;https=s:443"));
    EXPECT_TRUE(p.useProxy);
    EXPECT_EQ(p.host, QStringLiteral("webproxy"));
    EXPECT_EQ(p.port, 8080);
    // No system proxy, or one without a port: direct.
    EXPECT_FALSE(resolve().useProxy);
    // A system answer without a port yields a direct connection, not a proxy on some default port.
    EXPECT_FALSE(resolve(QStringLiteral("proxy1")).useProxy);
    EXPECT_FALSE(resolve(QStringLiteral("https=b:443;ftp=c:21")).useProxy);
    // Neither loading nor resolving creates the file.
    EXPECT_FALSE(QFile::exists(ini));
}

TEST_F(ProxySettingsTest, SystemModeReplacesServerAndPortOfTheRecord) {
    writeIni(
        "[Proxy]\r\nUseProxy=1\r\nProxyAuto=1\r\nServer=manual\r\nPort=1\r\n"
        "Username=bob\r\n");
    ProxySettings r;
    // In system mode the record's server and port are overwritten with the parsed answer, while
    // the username still comes from the file.
    const EffectiveProxy p = resolveEffectiveProxy(
        dir.path(), r, [] { return QStringLiteral("http=a:81;https=b:443"); });
    EXPECT_EQ(r.server, QStringLiteral("a"));
    EXPECT_EQ(r.port, 81);
    EXPECT_TRUE(p.useProxy);
    EXPECT_EQ(p.host, QStringLiteral("a"));
    EXPECT_EQ(p.username, QStringLiteral("bob"));
}

TEST_F(ProxySettingsTest, DirectModeGivesNoProxyWhateverTheServer) {
    for (const char* flags :
         {"UseProxy=0\r\nProxyAuto=0", "UseProxy=0\r\nProxyAuto=1", "UseProxy=$0\r\nProxyAuto=1"}) {
        writeIni("[Proxy]\r\n" + QByteArray(flags) +
                 "\r\nServer=proxy.lan\r\nPort=3128\r\nUsername=u\r\n");
        // The system answer "sys:1" has a port, so it is the direct mode alone that turns it down.
        const EffectiveProxy p = resolve(QStringLiteral("sys:1"));
        EXPECT_FALSE(p.useProxy) << flags;
        // Direct mode clears every connection field, not just the flag.
        EXPECT_TRUE(p.host.isEmpty() && p.port == 0 && p.username.isEmpty() &&
                    p.password.isEmpty());
        EXPECT_FALSE(load().useProxy);
    }
}

TEST_F(ProxySettingsTest, ManualModeNeedsServerAndPort) {
    struct Case {
        const char* server;
        const char* port;
        bool proxy;
    };
    // A port must parse and be above zero: "0x50" reads as 80 and is used, while "0", "-1" and
    // "abc" each give a direct connection.
    const Case cases[] = {
        {"proxy.lan", "3128", true}, {"", "3128", false},         {"proxy.lan", "0", false},
        {"proxy.lan", "-1", false},  {"proxy.lan", "abc", false}, {"proxy.lan", "0x50", true},
    };
    for (const Case& c : cases) {
        writeIni("[Proxy]\r\nUseProxy=1\r\nProxyAuto=0\r\nServer=" + QByteArray(c.server) +
                 "\r\nPort=" + c.port + "\r\nUsername=u\r\n");
        const EffectiveProxy p = resolve(QStringLiteral("sys:1"));
        EXPECT_EQ(p.useProxy, c.proxy) << c.server << " " << c.port;
        if (c.proxy) {
            EXPECT_EQ(p.host, QStringLiteral("proxy.lan"));
            EXPECT_EQ(p.username, QStringLiteral("u"));
        } else {
            EXPECT_TRUE(p.host.isEmpty() && p.port == 0 && p.username.isEmpty());
        }
    }
}

TEST_F(ProxySettingsTest, SaveWritesSixKeysInOrderWithServerTrimmed) {
    ProxySettings r;
    r.useProxy = true;
    r.proxyAuto = false;
    r.server = QStringLiteral("  proxy.lan \t");
    r.port = 3128;
    r.username = QStringLiteral("DOM\\user");
    // The true argument allows writing into the program folder.
    saveProxySettings(dir.path(), true, r);
    // Exactly six keys are written, in this order, with CRLF line ends. The blanks and tab around
    // the server are trimmed, the backslash in the username is written as is, and an absent
    // password is written as an empty Password value.
    EXPECT_EQ(readAll(ini),
              "[Proxy]\r\nUseProxy=1\r\nProxyAuto=0\r\nServer=proxy.lan\r\nPort=3128\r\n"
              "Username=DOM\\user\r\nPassword=\r\n");
    const ProxySettings back = load();
    EXPECT_TRUE(back.useProxy);
    EXPECT_FALSE(back.proxyAuto);
    EXPECT_EQ(back.server, QStringLiteral("proxy.lan"));
    EXPECT_EQ(back.port, 3128);
    EXPECT_EQ(back.username, QStringLiteral("DOM\\user"));
}

TEST_F(ProxySettingsTest, DirectModeKeepsManualServerAndPortInTheFile) {
    ProxySettings r = load();
    r.useProxy = true;
    r.proxyAuto = false;
    r.server = QStringLiteral("proxy.lan");
    r.port = 3128;
    saveProxySettings(dir.path(), true, r);
    r = load();
    r.useProxy = false;
    r.proxyAuto = false;
    // Turning the proxy off keeps the manual server and port in the file for later use.
    saveProxySettings(dir.path(), true, r);
    const ProxySettings back = load();
    EXPECT_FALSE(back.useProxy);
    EXPECT_EQ(back.server, QStringLiteral("proxy.lan"));
    EXPECT_EQ(back.port, 3128);
}

TEST_F(ProxySettingsTest, ReadOnlyProgramFolderWritesNothing) {
    ProxySettings r;
    r.useProxy = false;
    r.server = QStringLiteral("x");
    // false forbids writing: no file is created, and an existing one is left byte for byte.
    saveProxySettings(dir.path(), false, r);
    EXPECT_FALSE(QFile::exists(ini));

    writeIni("[Proxy]\r\nUseProxy=1\r\nProxyAuto=0\r\nServer=old\r\nPort=1\r\n");
    const QByteArray before = readAll(ini);
    saveProxySettings(dir.path(), false, r);
    EXPECT_EQ(readAll(ini), before);
    EXPECT_EQ(load().server, QStringLiteral("old"));
}

TEST_F(ProxySettingsTest, FailedWriteNamesTheFile) {
    // A directory where the ini file should be makes the save fail, and the error must name the
    // file.
    ASSERT_TRUE(QDir().mkdir(ini));
    ProxySettings r;
    try {
        saveProxySettings(dir.path(), true, r);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("VexoCatalog.ini")))
            << e.message().toStdString();
    }
}

TEST_F(ProxySettingsTest, EarlierUnprotectedPasswordIsReadAndRewrittenProtected) {
    // "Пароль" in Windows-1251, as earlier versions wrote it; a stray tail ends the decoding.
    const QString password = s("Пароль");
    // Both letter cases decode. "ZZ41" stops decoding at its first non-hex pair, and the odd
    // trailing digit "4" is dropped, so every form gives the same six letters.
    for (const char* hex : {"CFE0F0EEEBFC", "cfe0f0eeebfc", "CFE0F0EEEBFCZZ41", "CFE0F0EEEBFC4"}) {
        writeIni("[Proxy]\r\nUseProxy=1\r\nProxyAuto=0\r\nPassword=" + QByteArray(hex) + "\r\n");
        EXPECT_EQ(load().password, password) << hex;
    }
    // An earlier value may begin with the letters of the protected marker; none is long enough
    // to be a protected value (the dialog takes 25 characters).
    writeIni("[Proxy]\r\nPassword=" + QByteArray("VXP1").append(21, 'p').toHex() + "\r\n");
    // The hex holds 4 + 21 = 25 bytes. A protected value is at least 4 + 12 + 16 = 32 bytes even
    // when empty, so this is read as an earlier plain value even though it starts with the marker.
    EXPECT_EQ(load().password, QStringLiteral("VXP1") + QString(21, QLatin1Char('p')));

    writeIni("[Proxy]\r\nUseProxy=1\r\nProxyAuto=0\r\nPassword=CFE0F0EEEBFC\r\n");
    // Loading and then saving converts the earlier form: the file then holds the protected bytes
    // as upper-case hex, which begins with the marker's hex.
    saveProxySettings(dir.path(), true, load());
    const QByteArray file = readAll(ini);
    EXPECT_FALSE(file.contains("CFE0F0EEEBFC"));
    EXPECT_TRUE(file.contains("Password=" + QByteArray("VXP1").toHex().toUpper()));
    EXPECT_EQ(load().password, password);
}

TEST_F(ProxySettingsTest, WrittenFileHoldsNoReadablePassword) {
    const QString password = s("Секрет-pw42");
    ProxySettings r = load();
    r.username = QStringLiteral("bob");
    r.password = password;
    saveProxySettings(dir.path(), true, r);
    const QByteArray file = readAll(ini);
    const QByteArray utf8 = password.toUtf8();
    const QByteArray ansiHex = "D1E5EAF0E5F22D70773432";  // the earlier, unprotected form
    // Each needle is searched case-insensitively in plain, hex and earlier ANSI-hex form,
    // including a short piece of the password.
    for (const QByteArray& needle : {utf8, utf8.toHex().toUpper(), utf8.toHex(), ansiHex,
                                     QByteArray("pw42"), QByteArray("pw42").toHex().toUpper()})
        EXPECT_FALSE(file.toUpper().contains(needle.toUpper())) << needle.constData();
    EXPECT_EQ(load().password, password);
    // Protected anew at each save.
    saveProxySettings(dir.path(), true, load());
    EXPECT_NE(readAll(ini), file);
    EXPECT_EQ(load().password, password);
}

TEST_F(ProxySettingsTest, FileCopiedToAnotherUserDoesNotGiveThePassword) {
    const QString password = QStringLiteral("s3cret");
    ProxySettings r = load();
    r.password = password;
    saveProxySettings(dir.path(), true, r);
    ASSERT_EQ(load().password, password);

    test::TempDir otherUser;
    // Another user's key folder, still without a key: the stored value cannot be unprotected
    // there.
    platform::setProtectConfigDir(otherUser.path());
    const QString there = load().password;
    EXPECT_NE(there, password);
    EXPECT_FALSE(there.contains(password));
    // Even once that user has a key of their own.
    platform::protectData("x");
    EXPECT_NE(load().password, password);

    // Back in the original key folder, the password returns.
    platform::setProtectConfigDir(keys.path());
    EXPECT_EQ(load().password, password);
}

TEST_F(ProxySettingsTest, PasswordThatDoesNotUnprotectIsNoPasswordAndStaysUntilANewOne) {
    test::TempDir otherUser;
    QByteArray savedKey;
    struct Case {
        const char* name;
        std::function<void()> leave;  // this user can no longer unprotect the stored value
        std::function<void()> back;   // the owner of the value again
    };
    // There are two ways of losing the key: switching to another key folder, or deleting the key
    // file and later writing it back from the saved bytes.
    const Case cases[] = {
        {"another account", [&] { platform::setProtectConfigDir(otherUser.path()); },
         [&] { platform::setProtectConfigDir(keys.path()); }},
        {"lost key file",
         [&] {
             savedKey = readAll(platform::protectKeyPath());
             ASSERT_TRUE(QFile::remove(platform::protectKeyPath()));
         },
         [&] { test::writeFile(platform::protectKeyPath(), savedKey); }},
    };
    for (const Case& c : cases) {
        // Each case starts with no file, so the record's defaults apply before the manual fields
        // are set.
        QFile::remove(ini);
        ProxySettings r = load();
        r.proxyAuto = false;
        r.server = QStringLiteral("proxy.lan");
        r.port = 3128;
        r.username = QStringLiteral("bob");
        r.password = QStringLiteral("s3cret");
        saveProxySettings(dir.path(), true, r);
        // The value is read straight from the ini file, so later checks compare the stored
        // protected text itself.
        const QString stored =
            IniFile(ini).readString(QStringLiteral("Proxy"), QStringLiteral("Password"));
        ASSERT_FALSE(stored.isEmpty());

        c.leave();
        // A stored value that cannot be unprotected loads as no password, yet the proxy is still
        // used, with the username alone.
        EXPECT_EQ(load().password, QString()) << c.name;
        const EffectiveProxy p = resolve();
        EXPECT_TRUE(p.useProxy) << c.name;
        EXPECT_EQ(p.username, QStringLiteral("bob")) << c.name;
        EXPECT_EQ(p.password, QString()) << c.name;

        // Saving other changes leaves the stored value exactly as it is.
        r = load();
        r.port = 8080;
        // The record's password is empty here, yet the save keeps the stored value instead of
        // writing it empty.
        saveProxySettings(dir.path(), true, r);
        EXPECT_EQ(load().port, 8080) << c.name;
        EXPECT_EQ(IniFile(ini).readString(QStringLiteral("Proxy"), QStringLiteral("Password")),
                  stored)
            << c.name;
        c.back();
        EXPECT_EQ(load().password, QStringLiteral("s3cret")) << c.name;

        // A password the user enters replaces it.
        c.leave();
        r = load();
        r.password = QStringLiteral("fresh");
        // A non-empty password is protected under whatever key is now in place, and it replaces
        // the old value.
        saveProxySettings(dir.path(), true, r);
        EXPECT_EQ(load().password, QStringLiteral("fresh")) << c.name;
        c.back();
    }
}

TEST_F(ProxySettingsTest, SourceSaysWhereTheProxyCameFrom) {
    struct Case {
        const char* flags;
        SystemProxyAnswer system;
        ProxySource source;
    };
    // A plain QString answer counts as Desktop, while the brace form pairs the text with an
    // explicit source. An answer without a port, or UseProxy=0, gives None; ProxyAuto=0 gives
    // Manual even when a system answer exists.
    const Case cases[] = {
        {"UseProxy=1\r\nProxyAuto=1", QStringLiteral("sys:81"), ProxySource::Desktop},
        {"UseProxy=1\r\nProxyAuto=1",
         {QStringLiteral("sys:81"), ProxySource::Environment},
         ProxySource::Environment},
        {"UseProxy=1\r\nProxyAuto=1", QStringLiteral("sys"), ProxySource::None},  // no port
        {"UseProxy=1\r\nProxyAuto=1", QString(), ProxySource::None},
        {"UseProxy=1\r\nProxyAuto=0", QStringLiteral("sys:81"), ProxySource::Manual},
        {"UseProxy=0\r\nProxyAuto=1", QStringLiteral("sys:81"), ProxySource::None},
    };
    for (const Case& c : cases) {
        // A manual server and port are always present, so any None comes from the flags or from
        // the system answer.
        writeIni("[Proxy]\r\n" + QByteArray(c.flags) + "\r\nServer=manual.lan\r\nPort=3128\r\n");
        ProxySettings r;
        const SystemProxyAnswer system = c.system;
        const EffectiveProxy p = resolveEffectiveProxy(dir.path(), r, [system] { return system; });
        EXPECT_EQ(proxySourceName(p.source), proxySourceName(c.source))
            << c.flags << " " << c.system.text.toStdString();
    }
}

// No settings file, no seam: the system proxy comes from Qt's lookup for the update server,
// which reads http_proxy here, else from the variables as we read them.
TEST_F(ProxySettingsTest, SystemProxyComesFromQtsLookupThenTheVariables) {
    struct Case {
        const char* httpLower;
        const char* httpUpper;
        const char* noProxy;
        const char* host;  // nullptr: a direct connection
        int port;
        ProxySource source;
    };
    // With no seam the real lookup runs. A value with a scheme is reported as Desktop and a bare
    // host:port as Environment, while a no_proxy exemption or a missing port gives None.
    const Case cases[] = {
        {"http://127.0.0.1:3128", nullptr, nullptr, "127.0.0.1", 3128, ProxySource::Desktop},
        {"http://u:pw@127.0.0.1:3128/", nullptr, nullptr, "127.0.0.1", 3128, ProxySource::Desktop},
        {"http://127.0.0.1:3128", nullptr, "other.lan", "127.0.0.1", 3128, ProxySource::Desktop},
        // libproxy reads HTTP_PROXY too, but only with a scheme; ours takes the rest.
        {nullptr, "http://127.0.0.1:8080", nullptr, "127.0.0.1", 8080, ProxySource::Desktop},
        {"127.0.0.1:3128", nullptr, nullptr, "127.0.0.1", 3128, ProxySource::Environment},
        {nullptr, "127.0.0.1:8080", nullptr, "127.0.0.1", 8080, ProxySource::Environment},
        // The update server is exempt for both.
        {"http://127.0.0.1:3128", nullptr, ".vexo-auto.ru", nullptr, 0, ProxySource::None},
        {"127.0.0.1:3128", nullptr, "vexo-auto.ru", nullptr, 0, ProxySource::None},
        {"127.0.0.1:3128", nullptr, "*", nullptr, 0, ProxySource::None},
        // No port: a direct connection, as the text rule has it.
        {"http://127.0.0.1", nullptr, nullptr, nullptr, 0, ProxySource::None},
        {nullptr, nullptr, nullptr, nullptr, 0, ProxySource::None},
    };
    ProxyVariables vars;
    for (const Case& c : cases) {
        vars.set(c.httpLower, c.httpUpper, c.noProxy);
        const std::string name = std::string(c.httpLower ? c.httpLower : "-") + " " +
                                 (c.httpUpper ? c.httpUpper : "-") + " " +
                                 (c.noProxy ? c.noProxy : "-");
        ProxySettings r;
        // No lambda is passed, so the system answer comes from the real lookup for the update
        // server.
        const EffectiveProxy p = resolveEffectiveProxy(dir.path(), r);
        EXPECT_EQ(p.useProxy, c.host != nullptr) << name;
        EXPECT_EQ(p.host, QString::fromLatin1(c.host)) << name;
        EXPECT_EQ(p.port, c.port) << name;
        EXPECT_EQ(proxySourceName(p.source), proxySourceName(c.source)) << name;
        // Credentials of the variable are not used.
        EXPECT_TRUE(p.username.isEmpty() && p.password.isEmpty()) << name;
    }
    // Resolving alone never creates the file.
    EXPECT_FALSE(QFile::exists(ini));
}

TEST_F(ProxySettingsTest, SystemProxyIsAskedForTheUpdateServerOfTheDistribution) {
    ProxyVariables vars;
    // The no_proxy entry names a host other than the built-in update server, so at first the proxy
    // applies.
    vars.set("http://127.0.0.1:3128", nullptr, "updates.example.lan");
    ProxySettings r;
    EXPECT_EQ(resolveEffectiveProxy(dir.path(), r).source, ProxySource::Desktop);
    // A distribution.ini in the program folder moves the update server to the exempted host, so
    // the same variables now give a direct connection, in both the scheme form and the bare form.
    test::writeFile(dir.file(QStringLiteral("distribution.ini")),
                    "UpdateBaseUrl=https://updates.example.lan/ctlg/\n");
    EXPECT_EQ(resolveEffectiveProxy(dir.path(), r).source, ProxySource::None);
    vars.set("127.0.0.1:3128", nullptr, "updates.example.lan");
    EXPECT_EQ(resolveEffectiveProxy(dir.path(), r).source, ProxySource::None);
}

}  // namespace
