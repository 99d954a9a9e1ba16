/*
 * Checks data protection end to end: protectData frames and encrypts bytes under a per-user key
 * file kept in a configurable folder, and unprotectData reverses it but refuses altered,
 * truncated, unframed or foreign input. The fixture points that folder at a fresh temporary
 * directory before each test and clears the override afterwards, so every test starts with no key
 * file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "TestSupport.h"
#include "core/Error.h"
#include "platform/Protect.h"

using namespace vexo;
using namespace vexo::platform;

namespace {

class ProtectTest : public ::testing::Test {
protected:
    void SetUp() override { setProtectConfigDir(config.path()); }
    void TearDown() override { setProtectConfigDir({}); }
    // Reads the raw key file. A missing or unreadable file gives an empty array, which the size
    // checks then catch.
    QByteArray keyBytes() {
        QFile f(protectKeyPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    test::TempDir config;
};

TEST_F(ProtectTest, RoundTripWithFreshNonceAndFraming) {
    const QByteArray plain = QString::fromUtf8("пароль").toUtf8();
    const QByteArray a = protectData(plain);
    const QByteArray b = protectData(plain);
    EXPECT_TRUE(a.startsWith("VXP1"));
    // The six Cyrillic letters take 12 UTF-8 bytes, so the framed result is 4 + 12 + 12 + 16 = 44
    // bytes.
    EXPECT_EQ(a.size(), 4 + 12 + plain.size() + 16);
    // A fresh nonce on each call makes two protections of the same text differ.
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.contains(plain));
    EXPECT_EQ(unprotectData(a), plain);
    EXPECT_EQ(unprotectData(b), plain);
    // Empty input still round-trips to an empty result rather than failing.
    EXPECT_EQ(unprotectData(protectData({})), QByteArray());
}

TEST_F(ProtectTest, KeyIsMadeOnceOwnerOnly) {
    EXPECT_FALSE(QFile::exists(protectKeyPath()));
    const QByteArray data = protectData("x");
    const QByteArray key = keyBytes();
    EXPECT_EQ(key.size(), 32);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(protectKeyPath()).constData(), &st), 0);
    // Only the owner's read and write bits may be set; the mask keeps the special bits too, so a
    // stray setuid or sticky bit would also fail.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    protectData("y");
    EXPECT_EQ(keyBytes(), key);
    // No temporary files are left beside it.
    EXPECT_EQ(QDir(config.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("protect.key")});
    EXPECT_EQ(unprotectData(data), QByteArray("x"));
}

TEST_F(ProtectTest, AlteredOrForeignDataDoesNotUnprotect) {
    const QByteArray data = protectData("secret");
    // With 6 plain bytes the output is 38 bytes: index 0 lies in the marker, 5 in the nonce, 20 in
    // the encrypted text (bytes 16 to 21) and 37 in the 16 trailing bytes, so every part is shown
    // to be checked.
    for (int i : {0, 5, 20, int(data.size()) - 1}) {
        QByteArray bad = data;
        bad[i] = char(bad[i] ^ 1);
        EXPECT_EQ(unprotectData(bad), std::nullopt) << i;
    }
    EXPECT_EQ(unprotectData(data.left(data.size() - 1)), std::nullopt);
    EXPECT_EQ(unprotectData("VXP1"), std::nullopt);
    EXPECT_EQ(unprotectData("plain legacy bytes that are long enough"), std::nullopt);

    test::TempDir other;
    // Switching the folder switches the key, so data made under the first key must not open here.
    setProtectConfigDir(other.path());
    EXPECT_EQ(unprotectData(data), std::nullopt);
    EXPECT_FALSE(QFile::exists(protectKeyPath()));  // reading never makes a key
    protectData("theirs");
    EXPECT_EQ(unprotectData(data), std::nullopt);
}

TEST_F(ProtectTest, KeyFileOfWrongLengthIsReplaced) {
    // A 31-byte key is one short of the 32 required, so protectData writes a new key instead of
    // using it.
    test::writeFile(protectKeyPath(), QByteArray(31, 'k'));
    EXPECT_EQ(unprotectData(protectData("x")), QByteArray("x"));
    EXPECT_EQ(keyBytes().size(), 32);
    EXPECT_FALSE(keyBytes().startsWith(QByteArray(31, 'k')));
}

TEST_F(ProtectTest, KeyThatCannotBeMadeRaisesAnErrorNamingIt) {
    // A file where the folder should be blocks the key (for root, too).
    const QString blocked = config.file(QStringLiteral("notadir"));
    test::writeFile(blocked, "x");
    // The key path now lies under a regular file, so creating it fails, and the error must carry
    // the key file's name.
    setProtectConfigDir(blocked);
    try {
        protectData("x");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("protect.key")))
            << e.message().toStdString();
    }
}

TEST(ProtectDirTest, EnvironmentThenDefaultFolder) {
    setProtectConfigDir({});
    const QByteArray saved = qgetenv("VEXO_CONFIG_DIR");
    qputenv("VEXO_CONFIG_DIR", "/tmp/vexo-env-dir");
    EXPECT_EQ(protectConfigDir(), QStringLiteral("/tmp/vexo-env-dir"));
    qunsetenv("VEXO_CONFIG_DIR");
    EXPECT_TRUE(protectConfigDir().endsWith(QStringLiteral("/VexoCatalog")));
    setProtectConfigDir(QStringLiteral("/tmp/override"));
    EXPECT_EQ(protectConfigDir(), QStringLiteral("/tmp/override"));
    setProtectConfigDir({});
    // The variable is put back only if it was set before the test.
    if (!saved.isNull())
        qputenv("VEXO_CONFIG_DIR", saved);
}

}  // namespace
