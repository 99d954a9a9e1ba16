/*
 * Tests the settings readers: parseInteger's number rules, IniFile's lookup, value cleanup,
 * per-line encoding detection and in-place rewriting, Distribution's installer-name rules and
 * layered loading, and the Windows-1251 decoding table. IniFile answers readString, readInteger
 * and readBool from the first matching section, falling back to a caller's default for missing or
 * unreadable values, and changes made with writeString reach the disk through save(). The IniTest
 * fixture gives each test a fresh folder with a VexoCatalog.ini path in it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include "TestSupport.h"
#include "core/Error.h"
#include "platform/Ansi.h"
#include "settings/Distribution.h"
#include "settings/IniFile.h"

using namespace vexo;
using namespace vexo::settings;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString kProxy = QStringLiteral("Proxy");
QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class IniTest : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes) {
        test::writeFile(path, bytes);
        return path;
    }
    test::TempDir dir;
    QString path = dir.file(QStringLiteral("VexoCatalog.ini"));
};

TEST(ParseIntegerTest, DecimalDollarAndZeroXHexWholeValueOnly) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    // A value is decimal with an optional sign, or hex after "$" or "0x", with nothing after the
    // digits. "$FFFFFFFF" fills 32 bits and wraps to -1, while "$100000000" needs 33 bits and
    // "2147483648" is one past the int maximum, so both fail. A bare "1F" is not hex without a
    // prefix.
    const Case cases[] = {
        {"0", 0},
        {"1", 1},
        {"3128", 3128},
        {"-5", -5},
        {"+7", 7},
        {"  42", 42},  // leading blanks are skipped
        {"$1F", 31},
        {"$1f", 31},
        {"0x1f", 31},
        {"0X10", 16},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"2147483648", std::nullopt},
        {"$100000000", std::nullopt},
        {"12abc", std::nullopt},  // no leading-digits reading: unreadable means the default
        {"42 ", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"1F", std::nullopt},
        {"abc", std::nullopt},
        {"0b1", std::nullopt},
        {"1.0", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseInteger(QString::fromUtf8(c.text)), c.value) << c.text;
    // Digits of other scripts are not decimal digits here.
    EXPECT_EQ(parseInteger(s("\xd9\xa1")), std::nullopt);
}

TEST_F(IniTest, NamesIgnoreCaseBlanksAndQuotesGoFirstSectionWins) {
    // Blanks around section and key names are trimmed and case is ignored. A value is unquoted
    // only when it starts and ends with the same quote mark, so "Odd", "Mixed" and "Lone" keep
    // theirs.
    write(
        "; comment\r\n"
        "[other]\r\n"
        "Server=wrong\r\n"
        "  [PROXY]  \r\n"
        "  server   =   host.example  \r\n"
        "USERNAME=\"  quoted user  \"\r\n"
        "Password='single'\r\n"
        "Odd=\"unbalanced\r\n"
        "Mixed=\"a'\r\n"
        "Lone=\"\r\n"
        "Empty=\r\n"
        "NoEquals\r\n"
        "[proxy]\r\n"
        "Port=99\r\n");
    const IniFile ini(path);
    EXPECT_EQ(ini.readString(kProxy, QStringLiteral("Server")), QStringLiteral("host.example"));
    EXPECT_EQ(ini.readString(QStringLiteral("pRoXy"), QStringLiteral("SERVER")),
              QStringLiteral("host.example"));
    EXPECT_EQ(ini.readString(kProxy, QStringLiteral("Username")),
              QStringLiteral("  quoted user  "));
    EXPECT_EQ(ini.readString(kProxy, QStringLiteral("Password")), QStringLiteral("single"));
    EXPECT_EQ(ini.readString(kProxy, QStringLiteral("Odd")), QStringLiteral("\"unbalanced"));
    EXPECT_EQ(ini.readString(kProxy, QStringLiteral("Mixed")), QStringLiteral("\"a'"));
    EXPECT_EQ(ini.readString(kProxy, QStringLiteral("Lone")), QStringLiteral("\""));
    // A key that is present with an empty value yields empty text, not the default.
    EXPECT_EQ(ini.readString(kProxy, QStringLiteral("Empty"), QStringLiteral("d")), QString());
    EXPECT_EQ(ini.readString(kProxy, QStringLiteral("Missing"), QStringLiteral("d")),
              QStringLiteral("d"));
    // Only the first section named "Proxy" is looked at.
    EXPECT_EQ(ini.readInteger(kProxy, QStringLiteral("Port"), -1), -1);
}

TEST_F(IniTest, EachKeyFallsBackToItsOwnDefault) {
    // Each reader falls back only for its own key. "yes" is not an integer, so readBool returns
    // whichever default it is given; "3128x" is refused whole; and C's quotes are removed before
    // "7" is parsed.
    write(
        "[Proxy]\n"
        "UseProxy=yes\n"
        "ProxyAuto=0\n"
        "Port=3128x\n"
        "A=$10\n"
        "B=0x0\n"
        "C=\"7\"\n");
    const IniFile ini(path);
    EXPECT_TRUE(ini.readBool(kProxy, QStringLiteral("UseProxy"), true));
    EXPECT_FALSE(ini.readBool(kProxy, QStringLiteral("UseProxy"), false));
    EXPECT_FALSE(ini.readBool(kProxy, QStringLiteral("ProxyAuto"), true));
    EXPECT_EQ(ini.readInteger(kProxy, QStringLiteral("Port"), 0), 0);
    EXPECT_EQ(ini.readInteger(kProxy, QStringLiteral("Port"), 8080), 8080);
    EXPECT_EQ(ini.readInteger(kProxy, QStringLiteral("A"), 0), 16);
    // readBool treats any nonzero integer as true: $10 is 16, so true, while 0x0 is zero, so
    // false.
    EXPECT_TRUE(ini.readBool(kProxy, QStringLiteral("A"), false));
    EXPECT_FALSE(ini.readBool(kProxy, QStringLiteral("B"), true));
    EXPECT_EQ(ini.readInteger(kProxy, QStringLiteral("C"), 0), 7);
}

TEST_F(IniTest, TextValuesAreReadUpTo2047Characters) {
    const QByteArray longValue(3000, 'x');
    QByteArray exact(2047, 'y');
    // The limit counts the value after unquoting: "Quoted" is 2049 raw characters, but its inner
    // 2047 are kept whole, while the 3000-character value is cut to 2047.
    write("[Proxy]\nLong=" + longValue + "\nQuoted=\"" + exact + "\"\nShort=" + exact + "\n");
    const IniFile ini(path);
    EXPECT_EQ(ini.readString(kProxy, QStringLiteral("Long")), QString(2047, QLatin1Char('x')));
    EXPECT_EQ(ini.readString(kProxy, QStringLiteral("Quoted")), QString::fromLatin1(exact));
    EXPECT_EQ(ini.readString(kProxy, QStringLiteral("Short")), QString::fromLatin1(exact));
}

TEST_F(IniTest, WriteKeepsEveryOtherLineAndTheKeysSpelling) {
    const QByteArray before =
        "; settings of the catalogue\r\n"
        "[Paths]\r\n"
        "Dir=C:\\Program Files\\Vexo, \"quoted\"\r\n"
        "\r\n"
        "[PROXY]\r\n"
        "server = old\r\n"
        "Extra=a,b\\c\r\n"
        "\r\n"
        "[Tail]\r\n"
        "K=V\r\n";
    write(before);
    IniFile ini(path);
    // The existing spelling "server" is kept and its blanks around "=" are dropped. Port is new,
    // so it goes after the section's last key, before the blank line that ends the section.
    ini.writeString(kProxy, QStringLiteral("Server"), QStringLiteral("new.host"));
    ini.writeString(kProxy, QStringLiteral("Port"), QStringLiteral("3128"));
    ini.save();
    // Every other line, including the comma, quotes and backslashes of other sections, is written
    // back unchanged.
    EXPECT_EQ(readAll(path),
              "; settings of the catalogue\r\n"
              "[Paths]\r\n"
              "Dir=C:\\Program Files\\Vexo, \"quoted\"\r\n"
              "\r\n"
              "[PROXY]\r\n"
              "server=new.host\r\n"
              "Extra=a,b\\c\r\n"
              "Port=3128\r\n"
              "\r\n"
              "[Tail]\r\n"
              "K=V\r\n");
}

TEST_F(IniTest, FirstWriteCreatesFileAndSection) {
    ASSERT_FALSE(QFile::exists(path));
    IniFile ini(path);
    EXPECT_EQ(ini.readString(kProxy, QStringLiteral("Server"), QStringLiteral("d")),
              QStringLiteral("d"));
    // On a missing file, the section is created with CRLF line ends and the value is written as
    // UTF-8.
    ini.writeString(kProxy, QStringLiteral("UseProxy"), QStringLiteral("1"));
    ini.writeString(kProxy, QStringLiteral("Server"), s("сервер"));
    ini.save();
    EXPECT_EQ(readAll(path), "[Proxy]\r\nUseProxy=1\r\nServer=" + QByteArray("сервер") + "\r\n");

    // Appending to a file without the section keeps its line ends.
    write("[A]\nx=1\n");
    IniFile other(path);
    other.writeString(kProxy, QStringLiteral("Port"), QStringLiteral("1"));
    other.save();
    EXPECT_EQ(readAll(path), "[A]\nx=1\n[Proxy]\nPort=1\n");
}

TEST_F(IniTest, ReadsUtf8WithOrWithoutBomAndWindows1251Lines) {
    // "Сервер" in UTF-8 with a BOM, then a line in Windows-1251 ("Пароль").
    write(
        "\xEF\xBB\xBF[Proxy]\r\nServer=\xD0\xA1\xD0\xB5\xD1\x80\xD0\xB2\xD0\xB5\xD1\x80\r\n"
        "Username=\xCF\xE0\xF0\xEE\xEB\xFC\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.readString(kProxy, QStringLiteral("Server")), s("Сервер"));
    EXPECT_EQ(ini.readString(kProxy, QStringLiteral("Username")), s("Пароль"));
    ini.writeString(kProxy, QStringLiteral("Port"), QStringLiteral("1"));
    ini.save();
    // Written back as UTF-8; the BOM stays.
    EXPECT_EQ(readAll(path),
              "\xEF\xBB\xBF[Proxy]\r\nServer=Сервер\r\nUsername=Пароль\r\nPort=1\r\n");

    // Without a BOM, a valid UTF-8 line is still read as UTF-8.
    write("[Proxy]\nServer=\xD0\xA1\xD0\xB5\xD1\x80\xD0\xB2\xD0\xB5\xD1\x80\n");
    EXPECT_EQ(IniFile(path).readString(kProxy, QStringLiteral("Server")), s("Сервер"));
}

TEST_F(IniTest, Windows1251LineEndingInAUtf8LeadByteKeepsItsLastCharacter) {
    // Each value's last byte would start a UTF-8 sequence; there is nothing after it to finish
    // one, so the line is Windows-1251 and that byte a letter.
    struct Case {
        const char* bytes;
        const char* value;
    };
    const Case cases[] = {
        {"proxy\xE6", "proxyж"},  // a three-byte lead
        {"\xF0", "р"},            // a four-byte lead alone
        {"\xD1\x81\xD0", "СЃР"},  // valid UTF-8 ("с"), then a lead: the whole line is 1251
    };
    for (const Case& c : cases) {
        // Each value is tried with and without a final line end, so the rule also holds on the
        // file's last line.
        for (const char* eol : {"\r\n", ""}) {
            write("[Proxy]\r\nServer=" + QByteArray(c.bytes) + eol);
            EXPECT_EQ(IniFile(path).readString(kProxy, QStringLiteral("Server")), s(c.value))
                << c.value << (*eol ? "" : " at the end of the file");
        }
    }
}

TEST_F(IniTest, FailedWriteNamesTheFile) {
    // A folder in the file's place cannot be replaced (this holds for root, too).
    const QString blocked = dir.file(QStringLiteral("blocked.ini"));
    ASSERT_TRUE(QDir().mkdir(blocked));
    IniFile ini(blocked);
    ini.writeString(kProxy, QStringLiteral("Port"), QStringLiteral("1"));
    try {
        ini.save();
        FAIL() << "no error";
    } catch (const Error& e) {
        // The message must hold the full path given to IniFile.
        EXPECT_TRUE(e.message().contains(blocked)) << e.message().toStdString();
    }
}

// In an installed program the download folder is the catalogue's own folder: an installer named
// like one of the program's files would replace that file, or be removed with it as a leftover.
TEST(DistributionTest, TheInstallersNameIsNoneOfTheProgramsOwnFiles) {
    // This is the name used when the configured one is refused, and it must pass the check itself.
    const QString fallback = Distribution::defaultInstallerFileName();
    // Refused names match without regard to case: the database file and any name beginning with
    // it, plus the program's settings, key, log, setup-state and font files and its own name,
    // matched exactly.
    const char* refused[] = {
        "vexo.db",          "VEXO.DB",           "Vexo.Db",
        "vexo.db-journal",  "vexo.db-wal",       "VEXO.DB-SHM",
        "vexo.db.bak",      "vexo.db.bak.1",     "vexo.db.bak-20240101",
        "vexo.dbx",         "__debug.txt",       "__DEBUG.TXT",
        "VexoCatalog.ini",  "vexocatalog.INI",   "distribution.ini",
        "state.ini",        "State.Ini",         "protect.key",
        "PROTECT.KEY",      "vexosetup.log",     "VexoSetup.Log",
        "vexosetup.result", "vexosetup.pending", "VexoCatalog",
        "vexocatalog.ttf",
    };
    // Accepted names only resemble a refused one: they add a suffix or a prefix, or use a
    // different separator.
    const char* accepted[] = {
        "vexosetup_nodb.exe", "vexosetup_linux.run", "vexo.run",      "vexo.d",
        "vexo-db.run",        "my-vexo.db",          "state.ini.run", "protect.key.run",
        "vexosetup.log.run",  "VexoCatalog.run",     "debug.txt",     "vexo_db",
    };
    test::TempDir dir;
    // Writes the name into distribution.ini and returns what Distribution::load keeps, so each
    // check also covers the loading path.
    auto loaded = [&](const char* name) {
        test::writeFile(dir.file(QStringLiteral("distribution.ini")),
                        QByteArray("InstallerFileName=") + name + '\n');
        return Distribution::load(dir.path()).installerFileName;
    };
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Distribution::isUsableInstallerFileName(QString::fromLatin1(name)));
        // A refused name falls back to the default installer name.
        EXPECT_EQ(loaded(name), fallback);
    }
    for (const char* name : accepted) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Distribution::isUsableInstallerFileName(QString::fromLatin1(name)));
        EXPECT_EQ(loaded(name), QString::fromLatin1(name));
    }
    EXPECT_TRUE(Distribution::isUsableInstallerFileName(fallback));
    // The rules of a plain name still hold.
    EXPECT_FALSE(Distribution::isUsableInstallerFileName(QStringLiteral("../vexo.run")));
    EXPECT_FALSE(Distribution::isUsableInstallerFileName(QStringLiteral(".vexosetup-abc")));
}

// An administrator's file under /etc changes only the keys it names: one made from an older
// template, without PackagePublicKey, keeps the package's key (and the built-in one where the
// package names none). Unsigned packages need the explicit "none".
TEST(DistributionTest, FilesAreReadKeyByKeyOverEachOther) {
    test::TempDir dir;
    const QString admin = dir.file(QStringLiteral("etc.ini"));
    const QString package = dir.file(QStringLiteral("package.ini"));
    const QString missing = dir.file(QStringLiteral("missing.ini"));
    const QString packageKey(64, u'a');
    const Distribution builtIn = Distribution::defaults();
    struct Case {
        const char* name;
        QByteArray admin;    // the administrator's file; null: none
        QByteArray package;  // the package's file; null: none
        QString packagePublicKey;
        QString supportEmail;
        bool unsigned_;
    };
    // Files are given in the order administrator, missing, package. An earlier file's non-empty
    // key overrides later ones, but an empty value does not; "None", with blanks around "=", also
    // counts as the explicit none.
    const Case cases[] = {
        {"no files", {}, {}, builtIn.packagePublicKey, builtIn.supportEmail, false},
        {"the package's file",
         {},
         "PackagePublicKey=" + packageKey.toLatin1() + '\n',
         packageKey,
         builtIn.supportEmail,
         false},
        {"an older administrator's file", "SupportEmail=help@shop.example\n",
         "PackagePublicKey=" + packageKey.toLatin1() + '\n', packageKey,
         QStringLiteral("help@shop.example"), false},
        {"an older administrator's file alone",
         "SupportEmail=help@shop.example\n",
         {},
         builtIn.packagePublicKey,
         QStringLiteral("help@shop.example"),
         false},
        {"an empty value keeps the key", "PackagePublicKey=\n",
         "PackagePublicKey=" + packageKey.toLatin1() + '\n', packageKey, builtIn.supportEmail,
         false},
        {"the explicit none", "PackagePublicKey = None\n",
         "PackagePublicKey=" + packageKey.toLatin1() + '\n', QStringLiteral("None"),
         builtIn.supportEmail, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(admin);
        QFile::remove(package);
        if (!c.admin.isNull())
            test::writeFile(admin, c.admin);
        if (!c.package.isNull())
            test::writeFile(package, c.package);
        QStringList found;
        // The missing file between the two is skipped without error and is not listed in found.
        const Distribution d = Distribution::loadLayered({admin, missing, package}, &found);
        EXPECT_EQ(d.packagePublicKey, c.packagePublicKey);
        EXPECT_EQ(d.supportEmail, c.supportEmail);
        EXPECT_EQ(d.takesUnsignedPackages(), c.unsigned_);
        // Neither file names UpdateBaseUrl, so in every case the built-in one remains.
        EXPECT_EQ(d.updateBaseUrl, builtIn.updateBaseUrl);
        QStringList expected;
        if (!c.admin.isNull())
            expected << admin;
        if (!c.package.isNull())
            expected << package;
        EXPECT_EQ(found, expected);
    }
}

TEST(AnsiTest, Windows1251TableMatchesIcu) {
    QStringDecoder icu("windows-1251");
    // Without an ICU-backed decoder there is nothing to compare against, so the test is skipped.
    if (!icu.isValid())
        GTEST_SKIP() << "Qt without ICU";
    // All 256 single bytes are checked one at a time against ICU, apart from the one excluded
    // below.
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98)
            continue;  // unassigned; ICU and Windows differ
        const QByteArray byte(1, char(b));
        EXPECT_EQ(platform::fromAnsi(byte), QString(icu.decode(byte))) << b;
    }
    EXPECT_EQ(platform::fromAnsi("\xCF\xE0\xF0\xEE\xEB\xFC \xB8\xA8\xB9"), s("Пароль ёЁ№"));
}

}  // namespace
