/*
 * Signs and checks installers and system packages with Ed25519 through OpenSSL's EVP interface,
 * and makes the key pairs. Keys and signatures travel as hex text: the 32 raw public key bytes as
 * 64 characters, a 64-byte signature as 128. A release is signed over a message that puts a kind
 * tag and the version, each followed by a newline, before the content, so a signature made for one
 * kind or version does not verify for another. Verifying returns false on any malformed input,
 * while signing and key handling throw vexo::Error.
 */
#include "update/InstallerSignature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "core/Error.h"

namespace vexo::update {

namespace {

// Deleters so each OpenSSL object is freed on every return and on every throw from fail().
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

constexpr int kPublicKeyBytes = 32;
constexpr int kSignatureBytes = 64;

// Strict hex: even length, digits and letters a-f in either case, nothing else.
bool fromHex(const QString& hex, int bytes, QByteArray& out) {
    // For 32 bytes exactly 64 characters are needed; a 63-character string fails before any
    // character is read.
    if (hex.size() != bytes * 2)
        return false;
    out.resize(bytes);
    for (int i = 0; i < bytes; ++i) {
        int v = 0;
        for (int j = 0; j < 2; ++j) {
            const char16_t c = hex.at(i * 2 + j).unicode();
            int d;
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            else
                return false;
            // "3f" gives 3 * 16 + 15 = 63.
            v = v * 16 + d;
        }
        out[i] = char(v);
    }
    return true;
}

[[noreturn]] void fail(const char* what) {
    throw vexo::Error(QString::fromLatin1(what));
}

Pkey readPrivate(const QByteArray& pem) {
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        fail("Out of memory");
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    // A PEM that parses but holds another key type, such as RSA, is rejected too.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        fail("The file does not hold an Ed25519 private key in PEM form");
    return key;
}

QString publicHexOf(EVP_PKEY* key) {
    unsigned char raw[kPublicKeyBytes];
    size_t len = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &len) != 1 || len != sizeof raw)
        fail("Cannot read the public key");
    // toHex gives lower-case digits, e.g. 64 characters for the 32 raw bytes.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), int(len)).toHex());
}

}  // namespace

// Bad hex, a wrong length or a key OpenSSL will not build all give false rather than an exception.
bool verifyInstallerSignature(const QByteArray& data, const QString& hexSignature,
                              const QString& hexPublicKey) {
    QByteArray sig, pub;
    if (!fromHex(hexSignature, kSignatureBytes, sig) ||
        !fromHex(hexPublicKey, kPublicKeyBytes, pub))
        return false;
    Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                         reinterpret_cast<const unsigned char*>(pub.constData()),
                                         size_t(pub.size())));
    if (!key)
        return false;
    MdCtx ctx(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, so the digest argument is null and the check must go
    // through the one-shot EVP_DigestVerify over the whole message.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.constData()),
                            size_t(sig.size()),
                            reinterpret_cast<const unsigned char*>(data.constData()),
                            size_t(data.size())) == 1;
}

// Version "2.1" and installer bytes B give "VexoInstaller\n2.1\nB".
QByteArray installerReleaseMessage(const QString& version, const QByteArray& installer) {
    return QByteArrayLiteral("VexoInstaller\n") + version.toUtf8() + '\n' + installer;
}

bool verifyInstallerRelease(const QByteArray& installer, const QString& version,
                            const QString& hexSignature, const QString& hexPublicKey) {
    return verifyInstallerSignature(installerReleaseMessage(version, installer), hexSignature,
                                    hexPublicKey);
}

QString signInstallerRelease(const QByteArray& installer, const QString& version,
                             const QByteArray& privatePem) {
    return signInstaller(installerReleaseMessage(version, installer), privatePem);
}

QByteArray systemPackageReleaseMessage(const QString& version, const QByteArray& package) {
    // A different tag from the installer's, so an installer signature never verifies as a system
    // package with the same version and bytes.
    return QByteArrayLiteral("VexoSystemPackage\n") + version.toUtf8() + '\n' + package;
}

bool verifySystemPackageRelease(const QByteArray& package, const QString& version,
                                const QString& hexSignature, const QString& hexPublicKey) {
    return verifyInstallerSignature(systemPackageReleaseMessage(version, package), hexSignature,
                                    hexPublicKey);
}

QString signSystemPackageRelease(const QByteArray& package, const QString& version,
                                 const QByteArray& privatePem) {
    return signInstaller(systemPackageReleaseMessage(version, package), privatePem);
}

InstallerKeyPair generateInstallerKeyPair() {
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key)
        fail("Key generation failed");
    Bio bio(BIO_new(BIO_s_mem()));
    // The PEM is written without a cipher, so the private key is not password-protected.
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        fail("Cannot write the private key");
    char* mem = nullptr;
    // The pointer refers into the BIO's own buffer; it is copied into a QByteArray before the BIO
    // is freed on return.
    const long len = BIO_get_mem_data(bio.get(), &mem);
    InstallerKeyPair pair;
    pair.privatePem = QByteArray(mem, int(len));
    pair.publicHex = publicHexOf(key.get());
    return pair;
}

QString signInstaller(const QByteArray& data, const QByteArray& privatePem) {
    Pkey key = readPrivate(privatePem);
    MdCtx ctx(EVP_MD_CTX_new());
    unsigned char sig[kSignatureBytes];
    // Starts at the 64-byte Ed25519 signature size; the result is 128 lower-case hex characters.
    size_t len = sizeof sig;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig, &len,
                       reinterpret_cast<const unsigned char*>(data.constData()),
                       size_t(data.size())) != 1)
        fail("Signing failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sig), int(len)).toHex());
}

// Gives the hex public key matching a stored private key, in the same form
// verifyInstallerSignature takes.
QString installerPublicKeyOf(const QByteArray& privatePem) {
    Pkey key = readPrivate(privatePem);
    return publicHexOf(key.get());
}

}  // namespace vexo::update
