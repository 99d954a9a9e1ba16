// The signed APT repository that vexo-admin makes from the package this build made, served by
// nginx and read by apt-get with folders of its own (nothing of the machine's apt is used or
// changed): the package is the candidate with the signature verified, and a Release altered
// after signing is refused.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "PackageSupport.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "core/SystemPackage.h"

using namespace vexo;
using namespace vexo::ptest;

namespace {

const QString kAdmin = QStringLiteral(VEXO_ADMIN);

// A gpg home with one signing key of the test's own; its agent is stopped at the end.
class SigningKey {
public:
    SigningKey() {
        QFile::setPermissions(
            home_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        made_ = addKey(userId());
    }
    // Another key pair in the same keyring.
    ProcessResult addKey(const QString& user) const {
        return runProcess(
            QStringLiteral("gpg"),
            {QStringLiteral("--batch"), QStringLiteral("--yes"), QStringLiteral("--homedir"),
             home_.path(), QStringLiteral("--passphrase"), QString(),
             QStringLiteral("--quick-gen-key"), user, QStringLiteral("ed25519"),
             QStringLiteral("sign"), QStringLiteral("never")});
    }
    // The fingerprints of the keyring's primary keys (secret ones, or all public ones).
    QStringList fingerprints(bool secret) const {
        const ProcessResult r = runProcess(
            QStringLiteral("gpg"),
            {QStringLiteral("--batch"), QStringLiteral("--homedir"), home_.path(),
             QStringLiteral("--with-colons"),
             secret ? QStringLiteral("--list-secret-keys") : QStringLiteral("--list-keys")});
        return primaryFingerprints(r.out);
    }
    static QStringList primaryFingerprints(const QByteArray& colons) {
        QStringList found;
        bool primary = false;
        for (const QByteArray& line : colons.split('\n')) {
            const QList<QByteArray> f = line.split(':');
            if (f.value(0) == "pub" || f.value(0) == "sec")
                primary = true;
            else if (f.value(0) == "fpr" && primary) {
                found << QString::fromLatin1(f.value(9));
                primary = false;
            } else if (f.value(0) == "sub" || f.value(0) == "ssb")
                primary = false;
        }
        return found;
    }
    ~SigningKey() {
        runProcess(QStringLiteral("gpgconf"), {QStringLiteral("--homedir"), home_.path(),
                                               QStringLiteral("--kill"), QStringLiteral("all")});
    }
    const ProcessResult& made() const { return made_; }
    QString home() const { return home_.path(); }
    static QString userId() { return QStringLiteral("Vexo test archive <archive@example.org>"); }

private:
    test::TempDir home_;
    ProcessResult made_;
};

// apt with its state, lists, cache and configuration in a folder of its own.
class OwnApt {
public:
    explicit OwnApt(const QString& sources) {
        for (const char* dir :
             {"etc/apt/sources.list.d", "etc/apt/apt.conf.d", "etc/apt/preferences.d",
              "etc/apt/trusted.gpg.d", "var/lib/apt/lists/partial",
              "var/cache/apt/archives/partial", "var/lib/dpkg", "var/log/apt"})
            QDir().mkpath(root_.file(QString::fromLatin1(dir)));
        test::writeFile(root_.file(QStringLiteral("var/lib/dpkg/status")), {});
        test::writeFile(root_.file(QStringLiteral("etc/apt/sources.list.d/vexo-catalog.sources")),
                        sources.toUtf8());
        const QString r = root_.path();
        test::writeFile(root_.file(QStringLiteral("apt.conf")),
                        QStringLiteral("Dir \"%1/\";\n"
                                       "Dir::State::status \"%1/var/lib/dpkg/status\";\n"
                                       "Debug::NoLocking \"true\";\n"
                                       "APT::Architecture \"amd64\";\n"
                                       "APT::Architectures { \"amd64\"; };\n"
                                       "Acquire::Languages \"none\";\n"
                                       "APT::Sandbox::User \"root\";\n")
                            .arg(r)
                            .toUtf8());
    }
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("APT_CONFIG"), root_.file(QStringLiteral("apt.conf")));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        for (const char* proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "no_proxy"})
            env.remove(QString::fromLatin1(proxy));
        return env;
    }
    ProcessResult update() const {
        return runProcess(QStringLiteral("apt-get"), {QStringLiteral("update")}, environment());
    }
    // The candidate version of the package, "" when apt knows none.
    QString candidate() const {
        const ProcessResult r = runProcess(
            QStringLiteral("apt-cache"),
            {QStringLiteral("policy"), QString::fromLatin1(kSystemPackageName)}, environment());
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Candidate: (\\S+)")).match(QString::fromUtf8(r.out));
        return m.hasMatch() && m.captured(1) != QLatin1String("(none)") ? m.captured(1) : QString();
    }

private:
    test::TempDir root_;
};

class AptRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(key.made().exitCode, 0) << key.made().describe().toStdString();
        const ProcessResult made =
            runProcess(kAdmin, {QStringLiteral("apt-repository"), repo(), packageFile(),
                                QStringLiteral("--key"), SigningKey::userId(),
                                QStringLiteral("--gpg-home"), key.home(), QStringLiteral("--url"),
                                QStringLiteral("http://apt.example.org/apt/")});
        ASSERT_EQ(made.exitCode, 0) << made.describe().toStdString();
        nginx = std::make_unique<itest::Nginx>(
            QStringLiteral("location /apt/ { alias \"%1/\"; }\n").arg(repo()));
        ASSERT_TRUE(nginx->ok()) << nginx->errorLog().toStdString();
        version = QString::fromUtf8(
            runProcess(QStringLiteral("dpkg-deb"),
                       {QStringLiteral("--field"), packageFile(), QStringLiteral("Version")})
                .out.trimmed());
        ASSERT_FALSE(version.isEmpty());
    }
    QString repo() const { return work.file(QStringLiteral("repo")); }
    // The administrator's sources entry as the tool wrote it, pointed at this server and at the
    // keyring the repository carries.
    QString sources() const {
        QString s = QString::fromUtf8(readAll(repo() + QStringLiteral("/vexo-catalog.sources")));
        s.replace(QStringLiteral("http://apt.example.org/apt/"),
                  nginx->url(QStringLiteral("/apt/")));
        s.replace(QRegularExpression(QStringLiteral("Signed-By: .*")),
                  QStringLiteral("Signed-By: ") + repo() +
                      QStringLiteral("/vexo-catalog-archive-keyring.gpg"));
        return s;
    }

    test::TempDir work;
    SigningKey key;
    std::unique_ptr<itest::Nginx> nginx;
    QString version;
};

TEST_F(AptRepositoryTest, ThePackageIsTheCandidateWithTheSignatureVerified) {
    EXPECT_TRUE(QFile::exists(repo() + QStringLiteral("/pool/main/vexo-catalog_") + version +
                              QStringLiteral("_amd64.deb")));
    const QString entry = sources();
    EXPECT_TRUE(entry.startsWith(QStringLiteral("Types: deb\nURIs: "))) << entry.toStdString();
    OwnApt apt(entry);
    EXPECT_EQ(apt.candidate(), QString());
    // The program asks the same apt whether the system's sources bring it.
    qputenv("APT_CONFIG", apt.environment().value(QStringLiteral("APT_CONFIG")).toUtf8());
    EXPECT_EQ(systemSourcesCandidate(), QString());
    const ProcessResult updated = apt.update();
    ASSERT_EQ(updated.exitCode, 0) << updated.describe().toStdString();
    // Any trouble with the signature is a warning or an error line.
    EXPECT_FALSE(updated.out.contains("W:") || updated.err.contains("W:") ||
                 updated.err.contains("E:"))
        << updated.describe().toStdString();
    EXPECT_TRUE(updated.out.contains("InRelease")) << updated.describe().toStdString();
    EXPECT_EQ(apt.candidate(), version);
    EXPECT_EQ(systemSourcesCandidate(), version);
    qunsetenv("APT_CONFIG");
    EXPECT_TRUE(nginx->accessLog().contains("GET /apt/dists/stable/InRelease"));
}

TEST_F(AptRepositoryTest, AReleaseAlteredAfterSigningIsRefused) {
    // One field of the signed text changed, in the clear-signed file and in the plain one.
    for (const char* name : {"InRelease", "Release"}) {
        const QString file = repo() + QStringLiteral("/dists/stable/") + QLatin1String(name);
        QByteArray text = readAll(file);
        ASSERT_TRUE(text.contains("\nLabel: Vexo\n"));
        text.replace("\nLabel: Vexo\n", "\nLabel: Vexx\n");
        test::writeFile(file, text);
    }
    OwnApt apt(sources());
    const ProcessResult updated = apt.update();
    EXPECT_NE(updated.exitCode, 0) << updated.describe().toStdString();
    EXPECT_TRUE((updated.out + updated.err).contains("BADSIG")) << updated.describe().toStdString();
    EXPECT_EQ(apt.candidate(), QString());
}

// A key other than the repository's own: apt refuses what it cannot verify.
TEST_F(AptRepositoryTest, ARepositorySignedByAnotherKeyIsRefused) {
    SigningKey other;
    ASSERT_EQ(other.made().exitCode, 0);
    const QString keyring = work.file(QStringLiteral("other.gpg"));
    const ProcessResult exported = runProcess(
        QStringLiteral("gpg"), {QStringLiteral("--batch"), QStringLiteral("--homedir"),
                                other.home(), QStringLiteral("--export"), SigningKey::userId()});
    ASSERT_FALSE(exported.out.isEmpty());
    test::writeFile(keyring, exported.out);
    QString entry = sources();
    entry.replace(QRegularExpression(QStringLiteral("Signed-By: .*")),
                  QStringLiteral("Signed-By: ") + keyring);
    OwnApt apt(entry);
    const ProcessResult updated = apt.update();
    EXPECT_NE(updated.exitCode, 0) << updated.describe().toStdString();
    EXPECT_EQ(apt.candidate(), QString());
}

// The keyring also holds a key whose user id contains the same text ("Mallory
// <archive@example.org>"): only the one secret key that matches signs, only it is exported, and
// its fingerprint is printed; a text that matches two secret keys, or none, signs nothing.
TEST_F(AptRepositoryTest, OnlyTheOneMatchingSecretKeySignsAndIsExported) {
    const QString maker = key.fingerprints(true).value(0);
    ASSERT_FALSE(maker.isEmpty());
    // Mallory's public key only, imported from another keyring.
    SigningKey mallory;
    ASSERT_EQ(mallory.addKey(QStringLiteral("Mallory <archive@example.org>")).exitCode, 0);
    const ProcessResult exported =
        runProcess(QStringLiteral("gpg"),
                   {QStringLiteral("--batch"), QStringLiteral("--homedir"), mallory.home(),
                    QStringLiteral("--export"), QStringLiteral("Mallory")});
    const QString malloryKey = work.file(QStringLiteral("mallory.gpg"));
    test::writeFile(malloryKey, exported.out);
    ASSERT_EQ(
        runProcess(QStringLiteral("gpg"), {QStringLiteral("--batch"), QStringLiteral("--homedir"),
                                           key.home(), QStringLiteral("--import"), malloryKey})
            .exitCode,
        0);
    ASSERT_EQ(key.fingerprints(false).size(), 2);

    auto publish = [&](const QString& dir) {
        return runProcess(kAdmin, {QStringLiteral("apt-repository"), dir, packageFile(),
                                   QStringLiteral("--key"), QStringLiteral("archive@example.org"),
                                   QStringLiteral("--gpg-home"), key.home()});
    };
    const QString dir = work.file(QStringLiteral("repo2"));
    const ProcessResult made = publish(dir);
    ASSERT_EQ(made.exitCode, 0) << made.describe().toStdString();
    EXPECT_TRUE(made.out.contains("signed by the key with fingerprint " + maker.toLatin1()))
        << made.describe().toStdString();
    const ProcessResult shown = runProcess(
        QStringLiteral("gpg"),
        {QStringLiteral("--batch"), QStringLiteral("--with-colons"), QStringLiteral("--show-keys"),
         dir + QStringLiteral("/vexo-catalog-archive-keyring.gpg")});
    EXPECT_EQ(SigningKey::primaryFingerprints(shown.out), QStringList{maker})
        << shown.describe().toStdString();

    // Mallory's secret key in the maker's keyring too: the text no longer names one key.
    ASSERT_EQ(key.addKey(QStringLiteral("Mallory <archive@example.org>")).exitCode, 0);
    const ProcessResult two = publish(work.file(QStringLiteral("repo3")));
    EXPECT_NE(two.exitCode, 0);
    EXPECT_TRUE(two.err.contains("matches 2 secret keys")) << two.describe().toStdString();
    EXPECT_FALSE(QFile::exists(work.file(QStringLiteral("repo3/dists/stable/InRelease"))));
    const ProcessResult none = runProcess(
        kAdmin, {QStringLiteral("apt-repository"), work.file(QStringLiteral("repo4")),
                 packageFile(), QStringLiteral("--key"), QStringLiteral("nobody@example.org"),
                 QStringLiteral("--gpg-home"), key.home()});
    EXPECT_NE(none.exitCode, 0);
    EXPECT_TRUE(none.err.contains("No secret key in the keyring matches nobody@example.org"))
        << none.describe().toStdString();
}

}  // namespace
