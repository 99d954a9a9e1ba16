// The package signature: what it binds, how it fails, which keys count, and that installer and
// package signatures never stand for each other.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "settings/Distribution.h"
#include "update/CheckAnswer.h"
#include "update/InstallerSignature.h"
#include "update/PackageSignature.h"

using namespace vexo;
using namespace vexo::update;

namespace {

// The version time that each fixture signature binds. The cases shift it by one second to show
// that it is covered by the signature.
const qint64 kVerTs = 1718000000;

class PackageSignatureTest : public ::testing::Test {
protected:
    InstallerKeyPair maker = generateInstallerKeyPair();
    QByteArray package = QByteArray("\x1f\x8b\x08\x00 package bytes ") + QByteArray(5000, 'p');
    // Every test gets a fresh key pair, and this Catalogue signature made with its private key at
    // kVerTs.
    QString signature = signPackage(PackageKind::Catalogue, kVerTs, package, maker.privatePem);
};

TEST_F(PackageSignatureTest, TheSignatureBindsKindTimeSizeAndBytes) {
    QByteArray flipped = package;
    // Changes only the lowest bit of byte 100, so the length stays the same and only the digest
    // can notice the change.
    flipped[100] = char(flipped[100] ^ 1);
    const InstallerKeyPair stranger = generateInstallerKeyPair();
    const struct {
        const char* name;
        PackageKind kind;
        QString signature;
        qint64 verTs, size;
        QByteArray body;
        QString keys;
        PackageVerdict verdict;
    } cases[] = {
        {"as signed", PackageKind::Catalogue, signature, kVerTs, package.size(), package,
         maker.publicHex, PackageVerdict::Verified},
        {"upper-case hex", PackageKind::Catalogue, signature.toUpper(), kVerTs, package.size(),
         package, maker.publicHex.toUpper(), PackageVerdict::Verified},
        {"other kind", PackageKind::Media, signature, kVerTs, package.size(), package,
         maker.publicHex, PackageVerdict::OtherKind},
        {"other version time", PackageKind::Catalogue, signature, kVerTs + 1, package.size(),
         package, maker.publicHex, PackageVerdict::BadSignature},
        {"a byte flipped", PackageKind::Catalogue, signature, kVerTs, package.size(), flipped,
         maker.publicHex, PackageVerdict::BadSignature},
        {"cut", PackageKind::Catalogue, signature, kVerTs, package.size(), package.chopped(1),
         maker.publicHex, PackageVerdict::Cut},
        {"larger", PackageKind::Catalogue, signature, kVerTs, package.size(), package + 'x',
         maker.publicHex, PackageVerdict::TooLarge},
        {"announced size changed with the bytes", PackageKind::Catalogue, signature, kVerTs,
         package.size() + 1, package + 'x', maker.publicHex, PackageVerdict::BadSignature},
        {"another key", PackageKind::Catalogue, signature, kVerTs, package.size(), package,
         stranger.publicHex, PackageVerdict::BadSignature},
        {"the second of two keys", PackageKind::Catalogue, signature, kVerTs, package.size(),
         package, stranger.publicHex + QStringLiteral(",") + maker.publicHex,
         PackageVerdict::Verified},
        {"an unsigned server's hash", PackageKind::Catalogue,
         QString::fromLatin1(packageDigest(package)->toHex()), kVerTs, package.size(), package,
         maker.publicHex, PackageVerdict::NotSigned},
        {"signature not hex", PackageKind::Catalogue, QString(128, u'g'), kVerTs, package.size(),
         package, maker.publicHex, PackageVerdict::NotSigned},
        {"no key", PackageKind::Catalogue, signature, kVerTs, package.size(), package, QString(),
         PackageVerdict::NoValidKey},
        {"a malformed key", PackageKind::Catalogue, signature, kVerTs, package.size(), package,
         maker.publicHex.chopped(1), PackageVerdict::NoValidKey},
    };
    // A shorter body gives Cut and a longer body gives TooLarge, as long as the announced size
    // stays the same. Once the announced size grows with the body, the signed size no longer
    // matches and the verdict is BadSignature. Upper-case hex in the signature and in the keys is
    // accepted. A listed key list counts if any one of its keys verifies.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A bare digest in hex, or text that is not hex, reads as NotSigned and not as
        // BadSignature. An empty key list, or a key one character short, gives NoValidKey.
        EXPECT_EQ(verifyPackage(c.kind, c.signature, c.verTs, c.size, c.body, c.keys), c.verdict);
    }
}

TEST_F(PackageSignatureTest, InstallerAndPackageSignaturesNeverStandForEachOther) {
    const QString version = QStringLiteral("1.0.0.45");
    // The same key pair signs both kinds of message, so only the context inside the signed message
    // keeps an installer signature from passing as a package signature, and the reverse.
    const QString installerSig = signInstallerRelease(package, version, maker.privatePem);
    EXPECT_TRUE(verifyInstallerRelease(package, version, installerSig, maker.publicHex));
    // Neither package kind accepts the installer signature.
    for (const PackageKind kind : {PackageKind::Catalogue, PackageKind::Media})
        EXPECT_EQ(
            verifyPackage(kind, installerSig, kVerTs, package.size(), package, maker.publicHex),
            PackageVerdict::BadSignature);
    EXPECT_FALSE(verifyInstallerRelease(package, version, signature, maker.publicHex));
    // The package signature fails both the versioned installer check and the plain installer
    // check.
    EXPECT_FALSE(verifyInstallerSignature(package, signature, maker.publicHex));
    // The system package (.deb) is signed with the same key in a context of its own: an
    // installer cannot be served as the package, nor the package as an installer.
    const QString debSig = signSystemPackageRelease(package, version, maker.privatePem);
    EXPECT_TRUE(verifySystemPackageRelease(package, version, debSig, maker.publicHex));
    EXPECT_FALSE(verifySystemPackageRelease(package, version, installerSig, maker.publicHex));
    // The system-package signature and the installer signature do not stand in for each other, in
    // either direction.
    EXPECT_FALSE(verifyInstallerRelease(package, version, debSig, maker.publicHex));
    // The message starts with its own context text.
    EXPECT_TRUE(packageSignatureMessage(PackageKind::Media, 1, 2, QByteArray(32, '\0'))
                    .startsWith("VexoPackage\nmedia\n1\n2\n"));
}

// A cancel ends the check of a large package between slices of its digest.
TEST_F(PackageSignatureTest, ACancelEndsTheCheck) {
    // A 20 MiB body, which is large enough that the digest is computed in more than one slice.
    const QByteArray large(20 << 20, 'L');
    const QString sig = signPackage(PackageKind::Media, kVerTs, large, maker.privatePem);
    int asked = 0;
    // The callback returns false the first time it is asked and true the second time, so the
    // cancel arrives between slices.
    const CancelCheck secondSlice = [&asked] { return ++asked > 1; };
    EXPECT_EQ(verifyPackage(PackageKind::Media, sig, kVerTs, large.size(), large, maker.publicHex,
                            secondSlice),
              PackageVerdict::Cancelled);
    // Exactly two polls show that the check stopped at the first cancel and did not poll again.
    EXPECT_EQ(asked, 2);
    // With a callback that never cancels, the same large package verifies.
    EXPECT_EQ(verifyPackage(PackageKind::Media, sig, kVerTs, large.size(), large, maker.publicHex,
                            [] { return false; }),
              PackageVerdict::Verified);
}

TEST(PackagePublicKeys, AValueListsItsWellFormedKeys) {
    // The keys are 64 hex characters, and upper case (b) is accepted as well as lower case.
    const QString a(64, u'a'), b(64, u'B');
    const struct {
        QString value;
        QStringList keys;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("   "), {}},
        {a, {a}},
        {QStringLiteral(" ") + a + QStringLiteral(" "), {a}},
        {a + QStringLiteral(",") + b, {a, b}},
        {a + QStringLiteral(" ,\t") + b, {a, b}},
        {a.chopped(1), {}},
        {a + QStringLiteral("0"), {}},
        {QString(64, u'z') + QStringLiteral(",") + b, {b}},
    };
    // Blanks around each key and around the commas are trimmed. A key one character short or one
    // character long is dropped. A malformed entry is skipped on its own, so the valid key after
    // it is still listed.
    for (const auto& c : cases)
        EXPECT_EQ(packagePublicKeys(c.value), c.keys) << c.value.toStdString();
}

TEST(PackagePublicKeys, DistributionIniNamesThemAndTheBuiltInValueIsTheBuildsKey) {
    // The build's own key is built in: a copy without distribution.ini verifies packages.
    EXPECT_EQ(packagePublicKeys(settings::Distribution::defaults().packagePublicKey).size(), 1);
    // Because a public key is built in, the default distribution does not take unsigned packages.
    EXPECT_FALSE(settings::Distribution::defaults().takesUnsignedPackages());
    test::TempDir dir;
    const QByteArray key(64, 'c');
    test::writeFile(dir.file(QStringLiteral("distribution.ini")),
                    "InstallerPublicKey=" + QByteArray(64, 'd') + "\nPackagePublicKey = " + key +
                        ", " + key.toUpper() + "\n");
    const settings::Distribution d = settings::Distribution::load(dir.path());
    // The value keeps its text after the '=' and the blanks around it are trimmed, but the blank
    // inside the list is kept. packagePublicKeys then splits that text into two keys.
    EXPECT_EQ(d.packagePublicKey, QString::fromLatin1(key + ", " + key.toUpper()));
    EXPECT_EQ(packagePublicKeys(d.packagePublicKey).size(), 2);
    EXPECT_EQ(d.installerPublicKey, QString(64, u'd'));
}

// A check answer's validity token binds the file it answers for, every byte before it and both
// times; the leading tokens read as before.
TEST_F(PackageSignatureTest, ACheckAnswerHoldsOnlyAsSignedAndUntilItsExpiry) {
    const QString name = QStringLiteral("vexodb_check_v2.php");
    const QByteArray body = signature.toLatin1() + " 1718000000 5008";
    const qint64 now = 1800000000;
    // The answer is published ten seconds before now and expires one hundred seconds after now,
    // which gives the values checked at the end of the loop.
    const QByteArray signed_ = signCheckAnswer(name, body, now - 10, now + 100, maker.privatePem);
    // Stripping the token gives back the body exactly as it was, and a body with no token is
    // returned unchanged.
    EXPECT_EQ(withoutValidity(signed_), body);
    EXPECT_EQ(withoutValidity(body), body);
    const InstallerKeyPair stranger = generateInstallerKeyPair();
    QByteArray altered = signed_;
    // Changes the size token that stands before the validity token. The signature covers every
    // byte before the token, so this must fail.
    altered.replace(" 5008 ", " 5009 ");
    const struct {
        const char* what;
        QString name;
        QByteArray answer;
        qint64 at;
        QString keys;
        AnswerVerdict verdict;
    } cases[] = {
        {"as signed", name, signed_, now, maker.publicHex, AnswerVerdict::Current},
        {"at its last second", name, signed_, now + 100, maker.publicHex, AnswerVerdict::Current},
        {"a second later", name, signed_, now + 101, maker.publicHex, AnswerVerdict::Expired},
        {"trailing blanks and line end", name, signed_ + "  \n", now, maker.publicHex,
         AnswerVerdict::Current},
        {"one key of two", name, signed_, now, stranger.publicHex + u',' + maker.publicHex,
         AnswerVerdict::Current},
        {"served as the other check", QStringLiteral("vexodb_media_check_v2.php"), signed_, now,
         maker.publicHex, AnswerVerdict::BadSignature},
        {"a leading token altered", name, altered, now, maker.publicHex,
         AnswerVerdict::BadSignature},
        {"another maker's key", name, signed_, now, stranger.publicHex,
         AnswerVerdict::BadSignature},
        {"no token", name, body, now, maker.publicHex, AnswerVerdict::Unsigned},
        {"a token cut short", name, signed_.left(signed_.size() - 2), now, maker.publicHex,
         AnswerVerdict::Unsigned},
        {"a token with a sign", name, body + " valid:-5:9:" + QByteArray(128, 'a'), now,
         maker.publicHex, AnswerVerdict::Unsigned},
        {"no key", name, signed_, now, QStringLiteral("none"), AnswerVerdict::NoValidKey},
    };
    for (const auto& c : cases) {
        const AnswerValidity v = checkAnswerValidity(c.name, c.answer, c.at, c.keys);
        EXPECT_EQ(v.verdict, c.verdict) << c.what;
        // The published and expiry times are compared only for verdicts where a token was read and
        // checked.
        if (c.verdict == AnswerVerdict::Current || c.verdict == AnswerVerdict::Expired) {
            EXPECT_EQ(v.published, now - 10) << c.what;
            EXPECT_EQ(v.expires, now + 100) << c.what;
        }
    }
}

}  // namespace
