/*
 * Builds and checks Ed25519 signatures of catalogue and media packages through the installer
 * signing functions. The signed message holds a context line, the kind name, the version time, the
 * size and the hex SHA-256 of the bytes. verifyPackage hashes an in-memory package in slices that
 * a cancel can stop, then hands the digest to verifyPackageDigest. The streaming path calls
 * verifyPackageDigest directly with a digest from Sha256, which wraps one OpenSSL context that is
 * reset after each result.
 */
#include "update/PackageSignature.h"

#include <openssl/evp.h>

#include <QRegularExpression>
#include <algorithm>
#include <memory>

#include "core/Error.h"
#include "update/InstallerSignature.h"

namespace vexo::update {

namespace {

constexpr qsizetype kSignatureHexChars = 128;
constexpr qsizetype kPublicKeyHexChars = 64;

// The length is checked first, and digits of either case pass; "0x" prefixes or blanks make the
// text fail.
bool isHex(const QString& text, qsizetype chars) {
    if (text.size() != chars)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

PackageKind otherKind(PackageKind kind) {
    return kind == PackageKind::Catalogue ? PackageKind::Media : PackageKind::Catalogue;
}

// The message is built once, and the first key under which it verifies wins; an empty key list
// gives false.
bool verifiesUnder(PackageKind kind, const QString& signature, qint64 verTs, qint64 size,
                   const QByteArray& digest, const QStringList& keys) {
    const QByteArray message = packageSignatureMessage(kind, verTs, size, digest);
    for (const QString& key : keys)
        if (verifyInstallerSignature(message, signature, key))
            return true;
    return false;
}

}  // namespace

QString packageKindName(PackageKind kind) {
    return kind == PackageKind::Catalogue ? QStringLiteral("catalogue") : QStringLiteral("media");
}

QByteArray packageSignatureMessage(PackageKind kind, qint64 verTs, qint64 size,
                                   const QByteArray& sha256) {
    // With Media, verTs 42 and size 5 the message is "VexoPackage\nmedia\n42\n5\n" followed by 64
    // lower-case hex digits, since toHex writes lower case.
    return QByteArrayLiteral("VexoPackage\n") + packageKindName(kind).toLatin1() + '\n' +
           QByteArray::number(verTs) + '\n' + QByteArray::number(size) + '\n' + sha256.toHex();
}

std::optional<QByteArray> packageDigest(const QByteArray& package, const CancelCheck& cancelled) {
    struct MdCtxFree {
        void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    };
    // OpenSSL's SHA-256 uses the processor's SHA instructions where Qt's own does not.
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw vexo::Error(QStringLiteral("SHA-256 failed"));
    // In slices, so that a cancel is seen within milliseconds on a package of hundreds of MB.
    constexpr qsizetype kSlice = 8 << 20;
    // The slices are 8 MiB (8 << 20), so a 20 MiB package is hashed as 8, 8 and 4 MiB, with the
    // cancel check run before each. An empty package skips the loop and yields the digest of empty
    // input.
    for (qsizetype done = 0; done < package.size(); done += kSlice) {
        if (cancelled && cancelled())
            return std::nullopt;
        if (EVP_DigestUpdate(ctx.get(), package.constData() + done,
                             size_t(std::min(kSlice, package.size() - done))) != 1)
            throw vexo::Error(QStringLiteral("SHA-256 failed"));
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1)
        throw vexo::Error(QStringLiteral("SHA-256 failed"));
    return QByteArray(reinterpret_cast<const char*>(md), int(len));
}

// reset() initialises the context here, so add() can be called straight after construction.
Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_)
        throw vexo::Error(QStringLiteral("SHA-256 failed"));
    reset();
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void Sha256::reset() {
    if (EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) != 1)
        throw vexo::Error(QStringLiteral("SHA-256 failed"));
}

void Sha256::add(const char* data, qint64 size) {
    if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, size_t(size)) != 1)
        throw vexo::Error(QStringLiteral("SHA-256 failed"));
}

QByteArray Sha256::result() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), md, &len) != 1)
        throw vexo::Error(QStringLiteral("SHA-256 failed"));
    // Re-initialising after the final step lets the same object hash a new stream, so a second
    // result() with no add() in between returns the digest of empty input.
    reset();
    return QByteArray(reinterpret_cast<const char*>(md), int(len));
}

bool isSignatureText(const QString& token) {
    return isHex(token, kSignatureHexChars);
}

QString signPackage(PackageKind kind, qint64 verTs, const QByteArray& package,
                    const QByteArray& privatePem) {
    // With no cancel check, packageDigest returns a value or throws, so the dereference always has
    // a value.
    return signInstaller(
        packageSignatureMessage(kind, verTs, package.size(), *packageDigest(package)), privatePem);
}

QStringList packagePublicKeys(const QString& setting) {
    // Runs of commas and whitespace split the keys, and tokens that are not 64 hex digits are
    // dropped without notice. For example, "abc, K" (with K a well-formed key) yields only K.
    static const QRegularExpression kSeparators(QStringLiteral("[,\\s]+"));
    QStringList keys;
    for (const QString& key : setting.split(kSeparators, Qt::SkipEmptyParts))
        if (isHex(key, kPublicKeyHexChars))
            keys << key;
    return keys;
}

PackageVerdict verifyPackage(PackageKind kind, const QString& signature, qint64 verTs, qint64 size,
                             const QByteArray& package, const QString& publicKeys,
                             const CancelCheck& cancelled) {
    // When there is no key, the sizes differ or the signature is malformed, hashing is skipped.
    // verifyPackageDigest then returns NoValidKey, Cut, TooLarge or NotSigned before it would read
    // the empty digest.
    if (package.size() != size || !isHex(signature, kSignatureHexChars) ||
        packagePublicKeys(publicKeys).isEmpty())
        return verifyPackageDigest(kind, signature, verTs, size, package.size(), {}, publicKeys);
    const std::optional<QByteArray> digest = packageDigest(package, cancelled);
    if (!digest)
        return PackageVerdict::Cancelled;
    return verifyPackageDigest(kind, signature, verTs, size, package.size(), *digest, publicKeys);
}

PackageVerdict verifyPackageDigest(PackageKind kind, const QString& signature, qint64 verTs,
                                   qint64 size, qint64 received, const QByteArray& sha256,
                                   const QString& publicKeys) {
    // The order of these checks decides which verdict wins when several apply: a cut package with
    // no configured key reports NoValidKey.
    const QStringList keys = packagePublicKeys(publicKeys);
    if (keys.isEmpty())
        return PackageVerdict::NoValidKey;
    if (received < size)
        return PackageVerdict::Cut;
    if (received > size)
        return PackageVerdict::TooLarge;
    if (!isHex(signature, kSignatureHexChars))
        return PackageVerdict::NotSigned;
    if (verifiesUnder(kind, signature, verTs, size, sha256, keys))
        return PackageVerdict::Verified;
    // The other kind is tried only after the own kind fails, so a signature meant for the other
    // package kind reads as OtherKind rather than BadSignature. This costs a second pass over the
    // keys.
    if (verifiesUnder(otherKind(kind), signature, verTs, size, sha256, keys))
        return PackageVerdict::OtherKind;
    return PackageVerdict::BadSignature;
}

QString packageVerdictText(PackageVerdict verdict) {
    switch (verdict) {
        case PackageVerdict::Verified:
            return QStringLiteral("the signature verifies");
        case PackageVerdict::NoValidKey:
            return QStringLiteral("no well-formed public key is configured");
        case PackageVerdict::NotSigned:
            return QStringLiteral("the check answer carries no signature");
        case PackageVerdict::Cut:
            return QStringLiteral("the package is shorter than its check announces");
        case PackageVerdict::TooLarge:
            return QStringLiteral("the package is larger than its check announces");
        case PackageVerdict::OtherKind:
            return QStringLiteral("the signature was made for the other kind of package");
        case PackageVerdict::BadSignature:
            return QStringLiteral("the signature does not match the package");
        case PackageVerdict::Cancelled:
            return QStringLiteral("the check was cancelled");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

}  // namespace vexo::update
