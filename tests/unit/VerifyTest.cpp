// "vexo-admin publish --package-signing-key" and "vexo-admin verify": a signed site verifies,
// each altered package is named with its reason (exit 1), and what keeps the check from being
// made is an error (exit 2).
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <functional>

#include "CatalogueFixture.h"
#include "Commands.h"
#include "TestSupport.h"
#include "update/CheckAnswer.h"
#include "update/PackageSignature.h"

using namespace vexo;

namespace {

// The four files every published site carries: each package beside the check answer that announces
// it. The tests read, alter and re-sign them by these names.
const QString kCatalogue = QStringLiteral("vexodb_v2.gzc");
const QString kCatalogueCheck = QStringLiteral("vexodb_check_v2.php");
const QString kMedia = QStringLiteral("vexodb_media_v2.gzc");
const QString kMediaCheck = QStringLiteral("vexodb_media_check_v2.php");

// Each test starts with a fixture catalogue in its own temporary folder and a freshly generated
// key pair. A distribution.ini in that same folder names the public key, so publish's default
// distribution accepts the signing key.
class VerifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::makeFixtureCatalogue(f(QStringLiteral("c.db")));
        // keygen writes the private key to package.pem and the public key to package.pub. A
        // non-zero code stops the test and prints what the command wrote to its error stream.
        ASSERT_EQ(run({QStringLiteral("keygen"), key, publicKey}), 0) << err.toStdString();
        // The public key file holds the key as text. Trimmed of its line end, it is the hex string
        // that verifyPackage and distribution.ini take.
        publicHex = QString::fromLatin1(read(publicKey).trimmed());
        // The maker's distribution (the catalogue's folder, publish's default) names the key.
        test::writeFile(f(QStringLiteral("distribution.ini")),
                        "PackagePublicKey=" + publicHex.toLatin1() + '\n');
    }
    // Runs the admin command in-process and captures its two streams in out and err. Both are
    // cleared first, so each call's checks see only that call's output. The streams are flushed
    // before returning, so nothing is left buffered.
    int run(const QStringList& args) {
        out.clear();
        err.clear();
        QTextStream o(&out), e(&err);
        const int rc = admin::runAdmin(args, o, e);
        o.flush();
        e.flush();
        return rc;
    }
    QString f(const QString& name) const { return dir.file(name); }
    // Returns the whole file, or an empty array when it cannot be opened. A missing file then
    // compares as empty instead of failing the test here.
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Publishes c.db into site with the given version time. With sign false the signing key is
    // left out, which gives the unsigned site checked in AnUnsignedSiteOrAnotherKeyDoesNotVerify.
    int publish(const QString& site, qint64 time, bool sign = true) {
        QStringList args = {QStringLiteral("publish"), f(QStringLiteral("c.db")), site,
                            QStringLiteral("--time"), QString::number(time)};
        if (sign)
            args << QStringLiteral("--package-signing-key") << key;
        return run(args);
    }
    int verify(const QString& site) {
        return run({QStringLiteral("verify"), site, QStringLiteral("--public-key"), publicKey});
    }

    test::TempDir dir;
    // Both paths lie under dir, which is declared above them, so dir exists when these
    // initialisers call f.
    QString key = f(QStringLiteral("package.pem")), publicKey = f(QStringLiteral("package.pub"));
    QString publicHex;
    QString out, err;
};

TEST_F(VerifyTest, APublishedSignedSiteVerifiesByKeyFileAndByDistribution) {
    const QString site = f(QStringLiteral("site"));
    ASSERT_EQ(publish(site, 1700000000), 0) << err.toStdString();
    // Both packages go through the same checks, each with its kind and its own check answer.
    for (const auto& [kind, package, check] :
         {std::tuple{update::PackageKind::Catalogue, kCatalogue, kCatalogueCheck},
          std::tuple{update::PackageKind::Media, kMedia, kMediaCheck}}) {
        const QByteArray body = read(site + u'/' + package);
        // A check answer is four space-separated tokens: the package signature, the version time,
        // the package size in bytes and the validity token.
        const QList<QByteArray> tokens = read(site + u'/' + check).split(' ');
        ASSERT_EQ(tokens.size(), 4);
        EXPECT_EQ(tokens[1], "1700000000");
        EXPECT_TRUE(tokens[3].startsWith(update::kValidityPrefix));
        EXPECT_EQ(tokens[2], QByteArray::number(body.size()));
        // The signature is checked here apart from the command, using the answer's own time and
        // size, the body as served and the hex public key.
        EXPECT_EQ(update::verifyPackage(kind, QString::fromLatin1(tokens[0]), 1700000000,
                                        body.size(), body, publicHex),
                  update::PackageVerdict::Verified);
    }
    // Exit code 0 means every entry verified. On failure both streams are printed.
    ASSERT_EQ(verify(site), 0) << out.toStdString() << err.toStdString();
    // Each answer holds for the default 30 days from its publication.
    const QString valid = QStringLiteral(
        ", answer valid until \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d UTC \\(published "
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d UTC\\)\n");
    // The output must match as a whole, because the pattern is anchored, so no extra line can slip
    // in. %1 and %2 are the package sizes read back, %3 is the program version with its dots
    // escaped, and %4 is the validity suffix that ends every line.
    const QRegularExpression expected(QRegularExpression::anchoredPattern(
        QStringLiteral("vexodb_v2\\.gzc \\(catalogue\\): verified, version time 1700000000, "
                       "%1 bytes%4vexodb_media_v2\\.gzc \\(media\\): verified, version time "
                       "1700000000, %2 bytes%4vexoapp_check\\.php \\(program\\): announces "
                       "%3, no download%4")
            .arg(read(site + u'/' + kCatalogue).size())
            .arg(read(site + u'/' + kMedia).size())
            .arg(QRegularExpression::escape(QStringLiteral(VEXO_VERSION)), valid)));
    EXPECT_TRUE(expected.match(out).hasMatch()) << out.toStdString();
    // Capture 1 is the first line's "valid until" date and time, and capture 2 is its publication
    // date and time.
    const QRegularExpressionMatch days =
        QRegularExpression(QStringLiteral("until (\\S+ \\S+) UTC \\(published (\\S+ \\S+) UTC"))
            .match(out);
    const auto at = [&](int n) {
        return QDateTime::fromString(days.captured(n), QStringLiteral("yyyy-MM-dd HH:mm"));
    };
    // With no validity given to publish, each answer holds for 30 days after its publication.
    EXPECT_EQ(at(2).daysTo(at(1)), 30) << out.toStdString();
    // A site without the program check would stop every program at its first request.
    QFile::rename(site + QStringLiteral("/vexoapp_check.php"), site + QStringLiteral("/x"));
    // A missing program check makes the whole site fail with exit code 1.
    EXPECT_EQ(verify(site), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("vexoapp_check.php (program): NOT USABLE: missing")))
        << out.toStdString();
    // The program check is put back, so the distribution run below sees a complete site again.
    QFile::rename(site + QStringLiteral("/x"), site + QStringLiteral("/vexoapp_check.php"));

    const QString distribution = f(QStringLiteral("dist"));
    QDir().mkpath(distribution);
    // distribution.ini can name several keys separated by commas. The first one here (64 ones) is
    // not the signing key, and verify still passes because the matching key comes second.
    test::writeFile(distribution + QStringLiteral("/distribution.ini"),
                    "PackagePublicKey=" + QByteArray(64, '1') + ',' + publicHex.toLatin1() + '\n');
    EXPECT_EQ(run({QStringLiteral("verify"), site, QStringLiteral("--distribution"), distribution}),
              0)
        << out.toStdString() << err.toStdString();
}

// One way of tampering with a published site. change gets the site and the older site to take
// parts from, and line is the single NOT VERIFIED line that verify must print.
struct Alteration {
    const char* name;
    std::function<void(const QString& site, const QString& older)> change;
    const char* line;  // what verify says of the package it names
    // The altered answers signed anew as current, so that the package's own check is what must
    // catch it; otherwise the answer's signature already does.
    bool resigned = true;
};

void put(const QString& path, const QByteArray& bytes) {
    test::writeFile(path, bytes);
}
// A free function, because the captureless lambdas in kAlterations cannot reach the fixture's
// read.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
// Returns the first token of a check answer, its signature, or an empty array when the answer is
// empty.
QByteArray tokenOne(const QByteArray& check) {
    return check.split(' ').value(0);
}

const Alteration kAlterations[] = {
    {"one byte flipped",
     [](const QString& s, const QString&) {
         QByteArray b = readFile(s + u'/' + kCatalogue);
         // Flips bit 0x10 of the byte one third of the way in. The size stays the same, so only
         // the signature can catch it.
         b[b.size() / 3] = char(b[b.size() / 3] ^ 0x10);
         put(s + u'/' + kCatalogue, b);
     },
     "vexodb_v2.gzc (catalogue): NOT VERIFIED: the signature does not match the package"},
    {"cut",
     [](const QString& s, const QString&) {
         // Drops the last 7 bytes, so the body is shorter than the size announced in token 2.
         put(s + u'/' + kMedia, readFile(s + u'/' + kMedia).chopped(7));
     },
     "vexodb_media_v2.gzc (media): NOT VERIFIED: the package is shorter than its check "
     "announces"},
    {"larger than announced",
     [](const QString& s, const QString&) {
         // Appends 8 bytes, so the body is longer than announced.
         put(s + u'/' + kCatalogue, readFile(s + u'/' + kCatalogue) + "trailing");
     },
     "vexodb_v2.gzc (catalogue): NOT VERIFIED: the package is larger than its check announces"},
    {"token 1 of another package",
     [](const QString& s, const QString& older) {
         const QByteArray check = readFile(s + u'/' + kCatalogueCheck);
         // Puts the older site's catalogue signature in front of the current answer's other
         // tokens. Time, size and validity stay current, but the signature was made for another
         // body.
         put(s + u'/' + kCatalogueCheck, tokenOne(readFile(older + u'/' + kCatalogueCheck)) +
                                             check.mid(tokenOne(check).size()));
     },
     "vexodb_v2.gzc (catalogue): NOT VERIFIED: the signature does not match the package"},
    {"signed for the other kind",
     [](const QString& s, const QString&) {
         // The catalogue slot gets the media package together with its own check answer. Size and
         // signature agree with each other, but they were made for the media kind.
         put(s + u'/' + kCatalogue, readFile(s + u'/' + kMedia));
         put(s + u'/' + kCatalogueCheck, readFile(s + u'/' + kMediaCheck));
     },
     "vexodb_v2.gzc (catalogue): NOT VERIFIED: the signature was made for the other kind of "
     "package"},
    {"older signed package passed off as newer",
     [](const QString& s, const QString& older) {
         // The older check answer with its version time moved forward, past a rollback check.
         const QByteArray check = readFile(older + u'/' + kMediaCheck);
         put(s + u'/' + kMedia, readFile(older + u'/' + kMedia));
         // The older media answer, with its version time raised from 1690000000 to 1700000000. The
         // older signature was made for the old time, so it no longer matches.
         put(s + u'/' + kMediaCheck, QByteArray(check).replace(" 1690000000 ", " 1700000000 "));
     },
     "vexodb_media_v2.gzc (media): NOT VERIFIED: the signature does not match the package"},
    {"package missing", [](const QString& s, const QString&) { QFile::remove(s + u'/' + kMedia); },
     "vexodb_media_v2.gzc (media): NOT VERIFIED: it cannot be read: No such file or directory"},
    {"check answer cut to two tokens",
     [](const QString& s, const QString&) {
         // Keeps only the signature and adds " 1", which leaves two tokens where four are needed.
         put(s + u'/' + kCatalogueCheck, tokenOne(readFile(s + u'/' + kCatalogueCheck)) + " 1");
     },
     "vexodb_v2.gzc (catalogue): NOT VERIFIED: its check answer vexodb_check_v2.php is "
     "incomplete"},
    {"answer altered under its validity token",
     [](const QString& s, const QString&) {
         // Moves the version time by one second beneath the existing validity token. resigned is
         // false, so that original token stays and is what fails.
         put(s + u'/' + kMediaCheck,
             readFile(s + u'/' + kMediaCheck).replace(" 1700000000 ", " 1700000001 "));
     },
     "vexodb_media_v2.gzc (media): NOT VERIFIED: its check answer vexodb_media_check_v2.php: the "
     "answer's validity token does not verify",
     false},
    {"validity token removed",
     [](const QString& s, const QString&) {
         // withoutValidity strips the last token. The answer is not re-signed, so it stays without
         // one.
         put(s + u'/' + kCatalogueCheck,
             update::withoutValidity(readFile(s + u'/' + kCatalogueCheck)));
     },
     "vexodb_v2.gzc (catalogue): NOT VERIFIED: its check answer vexodb_check_v2.php: the answer "
     "carries no validity token",
     false},
};

TEST_F(VerifyTest, EachAlteredPackageIsNamedWithItsReason) {
    const QString older = f(QStringLiteral("older"));
    // The older site, published at 1690000000, supplies the signatures and packages that the cases
    // taking older splice in.
    ASSERT_EQ(publish(older, 1690000000), 0) << err.toStdString();
    int n = 0;
    for (const Alteration& a : kAlterations) {
        SCOPED_TRACE(a.name);
        // Each case gets a fresh site (site0, site1, ...) published anew, so no case sees
        // another's changes.
        const QString site = f(QStringLiteral("site%1").arg(n++));
        ASSERT_EQ(publish(site, 1700000000), 0) << err.toStdString();
        a.change(site, older);
        // Both check answers are re-signed with validity from a minute ago to a day ahead. Their
        // validity tokens then verify, and the tampering must be caught by the package check
        // itself.
        if (a.resigned) {
            const QByteArray pem = read(key);
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            for (const QString& name : {kCatalogueCheck, kMediaCheck}) {
                const QString path = site + u'/' + name;
                put(path, update::signCheckAnswer(name, update::withoutValidity(read(path)),
                                                  now - 60, now + 86400, pem));
            }
        }
        EXPECT_EQ(verify(site), 1) << err.toStdString();
        // Exactly one NOT VERIFIED line: the package the case left alone must still verify.
        EXPECT_EQ(out.count(QStringLiteral("NOT VERIFIED")), 1) << out.toStdString();
        // Matching up to the newline requires the full reason, not just a prefix of it.
        EXPECT_TRUE(out.contains(QString::fromUtf8(a.line) + u'\n')) << out.toStdString();
    }
}

TEST_F(VerifyTest, AnUnsignedSiteOrAnotherKeyDoesNotVerify) {
    const QString site = f(QStringLiteral("site"));
    // Unsigned publishing still succeeds. Only verify refuses the site.
    ASSERT_EQ(publish(site, 1700000000, false), 0) << err.toStdString();
    EXPECT_EQ(verify(site), 1);
    // Three answers lack a validity token: the two packages' answers and the program check.
    EXPECT_EQ(out.count(QStringLiteral(": the answer carries no validity token\n")), 3)
        << out.toStdString();

    const QString signedSite = f(QStringLiteral("signed"));
    ASSERT_EQ(publish(signedSite, 1700000000), 0) << err.toStdString();
    ASSERT_EQ(run({QStringLiteral("keygen"), f(QStringLiteral("other.pem")),
                   f(QStringLiteral("other.pub"))}),
              0);
    // Verifying against a key pair that did not sign the site fails all three validity tokens.
    EXPECT_EQ(run({QStringLiteral("verify"), signedSite, QStringLiteral("--public-key"),
                   f(QStringLiteral("other.pub"))}),
              1);
    EXPECT_EQ(out.count(QStringLiteral(": the answer's validity token does not verify\n")), 3)
        << out.toStdString();
}

// Exit code 2 with nothing on out: each of these stops verify before any package is looked at.
TEST_F(VerifyTest, WhatKeepsTheCheckFromBeingMadeIsAnError) {
    const QString site = f(QStringLiteral("site"));
    ASSERT_EQ(publish(site, 1700000000), 0) << err.toStdString();
    test::writeFile(f(QStringLiteral("bad.pub")), "not a key\n");
    const QString emptyDist = f(QStringLiteral("emptydist"));
    QDir().mkpath(emptyDist);
    // The case using this folder calls it a distribution that takes unsigned packages. verify
    // treats it as an error rather than a failed check.
    test::writeFile(emptyDist + QStringLiteral("/distribution.ini"), "PackagePublicKey=none\n");
    const struct {
        const char* name;
        QStringList args;
    } cases[] = {
        {"no key given", {QStringLiteral("verify"), site}},
        {"both keys given",
         {QStringLiteral("verify"), site, QStringLiteral("--public-key"), publicKey,
          QStringLiteral("--distribution"), emptyDist}},
        {"no site", {QStringLiteral("verify"), QStringLiteral("--public-key"), publicKey}},
        {"site is no folder",
         {QStringLiteral("verify"), f(QStringLiteral("none")), QStringLiteral("--public-key"),
          publicKey}},
        {"key file missing",
         {QStringLiteral("verify"), site, QStringLiteral("--public-key"),
          f(QStringLiteral("none.pub"))}},
        {"key file malformed",
         {QStringLiteral("verify"), site, QStringLiteral("--public-key"),
          f(QStringLiteral("bad.pub"))}},
        {"distribution that takes unsigned packages",
         {QStringLiteral("verify"), site, QStringLiteral("--distribution"), emptyDist}},
        {"no distribution.ini",
         {QStringLiteral("verify"), site, QStringLiteral("--distribution"), site}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.args), 2);
        // Every error is prefixed with the command's name.
        EXPECT_TRUE(err.startsWith(QStringLiteral("vexo-admin verify: "))) << err.toStdString();
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    }
}

// Publishing again into the same folder: the package that changed gets the new version time, the
// one that did not keeps its check answer, so that no program downloads it again.
TEST_F(VerifyTest, AnUnchangedPackageKeepsItsVersionTimeAndSignature) {
    const QString site = f(QStringLiteral("site"));
    ASSERT_EQ(publish(site, 1700000000), 0) << err.toStdString();
    // The first publication's answers are kept to compare with after republishing.
    const QByteArray mediaCheck = read(site + u'/' + kMediaCheck);
    const QByteArray catalogueCheck = read(site + u'/' + kCatalogueCheck);
    // Every product name changes, so the catalogue package changes while the media package does
    // not.
    test::execSql(f(QStringLiteral("c.db")),
                  QStringLiteral("update products set name = name || ' new'"));
    // Republishes one day (86400 s) later into the same folder.
    ASSERT_EQ(publish(site, 1700086400), 0) << err.toStdString();
    // Its answer is only signed anew, for the new publication's validity.
    EXPECT_EQ(update::withoutValidity(read(site + u'/' + kMediaCheck)),
              update::withoutValidity(mediaCheck));
    const QList<QByteArray> tokens = read(site + u'/' + kCatalogueCheck).split(' ');
    ASSERT_EQ(tokens.size(), 4);
    // The changed catalogue gets a new signature and the new time.
    EXPECT_NE(tokens[0], tokenOne(catalogueCheck));
    EXPECT_EQ(tokens[1], "1700086400");
    EXPECT_EQ(verify(site), 0) << out.toStdString();
}

// Whoever can write the served folder cannot have the maker sign a version time of their choosing:
// a check answer whose token 1 does not verify for its time keeps nothing, and a time the
// programs cannot read is refused.
TEST_F(VerifyTest, OnlyAVerifiedCheckAnswerKeepsItsVersionTime) {
    const QString site = f(QStringLiteral("site"));
    ASSERT_EQ(publish(site, 1700000000), 0) << err.toStdString();
    // The honest answer is restored after each case, so every case starts from it.
    const QByteArray honest = read(site + u'/' + kMediaCheck);
    const QList<QByteArray> tokens = honest.split(' ');
    ASSERT_EQ(tokens.size(), 4);
    const struct {
        const char* name;
        QByteArray check;
        QByteArray keptTime;
    } cases[] = {
        {"the honest answer", honest, "1700000000"},
        {"its signature with a forged time", tokens[0] + " 2147483647 " + tokens[2], "1700086400"},
        {"another key's signature", QByteArray(128, 'a') + " 2147483647 " + tokens[2],
         "1700086400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(site + u'/' + kMediaCheck, c.check);
        ASSERT_EQ(publish(site, 1700086400), 0) << err.toStdString();
        // Token 1 after republishing. Only the honest answer keeps 1700000000, because the media
        // package itself is unchanged.
        EXPECT_EQ(read(site + u'/' + kMediaCheck).split(' ').value(1), c.keptTime);
        EXPECT_EQ(verify(site), 0) << out.toStdString();
        test::writeFile(site + u'/' + kMediaCheck, honest);
    }
    // One past the top of the range, far above it, and below zero. Each is refused with exit code
    // 2.
    for (const char* time : {"2147483648", "99999999999", "-1"}) {
        SCOPED_TRACE(time);
        EXPECT_EQ(run({QStringLiteral("publish"), f(QStringLiteral("c.db")), site,
                       QStringLiteral("--time"), QString::fromLatin1(time),
                       QStringLiteral("--package-signing-key"), key}),
                  2);
        EXPECT_TRUE(err.contains(QStringLiteral("--time takes Unix seconds from 0 to 2147483647")))
            << err.toStdString();
    }
    // The top of the range itself is accepted.
    EXPECT_EQ(
        run({QStringLiteral("publish"), f(QStringLiteral("c.db")), site, QStringLiteral("--time"),
             QStringLiteral("2147483647"), QStringLiteral("--package-signing-key"), key}),
        0)
        << err.toStdString();
}

// A key that the distribution's programs do not know would have them refuse every package.
TEST_F(VerifyTest, PublishRefusesASigningKeyTheDistributionDoesNotName) {
    const QString distribution = f(QStringLiteral("dist"));
    QDir().mkpath(distribution);
    // 64 sevens: a key other than the generated one.
    test::writeFile(distribution + QStringLiteral("/distribution.ini"),
                    "PackagePublicKey=" + QByteArray(64, '7') + '\n');
    const QStringList args = {QStringLiteral("publish"),
                              f(QStringLiteral("c.db")),
                              f(QStringLiteral("site")),
                              QStringLiteral("--package-signing-key"),
                              key,
                              QStringLiteral("--distribution"),
                              distribution};
    // Exit code 1 names the mismatching setting, and nothing is published.
    EXPECT_EQ(run(args), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("PackagePublicKey"))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(f(QStringLiteral("site/vexodb_check_v2.php"))));

    // Once the distribution names the generated key, the same arguments publish, and the site
    // verifies through that distribution.
    test::writeFile(distribution + QStringLiteral("/distribution.ini"),
                    "PackagePublicKey=" + publicHex.toLatin1() + '\n');
    EXPECT_EQ(run(args), 0) << err.toStdString();
    EXPECT_EQ(run({QStringLiteral("verify"), f(QStringLiteral("site")),
                   QStringLiteral("--distribution"), distribution}),
              0)
        << out.toStdString();
}

}  // namespace
