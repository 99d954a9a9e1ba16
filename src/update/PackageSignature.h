#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "update/DecodePackage.h"

namespace vexo::update {

// Ed25519 signatures of the catalogue and media packages, carried as token 1 of each package's
// check answer (hex, 128 characters) in place of the bare SHA-256 an unsigned server writes.

enum class PackageKind { Catalogue, Media };
// "catalogue" or "media", as the signed message and the log name the kind.
QString packageKindName(PackageKind kind);

// What a package signature covers: a context text of its own (an installer's signature can never
// stand for a package's, nor one kind's for the other's), the kind, the version time and size the
// check answer announces, and the SHA-256 of the bytes as served (enciphered or not).
QByteArray packageSignatureMessage(PackageKind kind, qint64 verTs, qint64 size,
                                   const QByteArray& sha256);
// SHA-256 of the package bytes (raw, 32 bytes); nothing when `cancelled` said so between slices.
std::optional<QByteArray> packageDigest(const QByteArray& package,
                                        const CancelCheck& cancelled = {});

// SHA-256 taken as the bytes go by (a package on its way to its file). Throws vexo::Error when
// OpenSSL fails.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void reset();
    void add(const char* data, qint64 size);
    // Raw, 32 bytes; the hash starts again afterwards.
    QByteArray result();

private:
    void* ctx_;
};

// Token 1 of a check answer has the form of a signature (128 hex digits): anything else is
// refused before a byte is downloaded.
bool isSignatureText(const QString& token);

// The maker's side: token 1 of the package's check answer. Throws vexo::Error.
QString signPackage(PackageKind kind, qint64 verTs, const QByteArray& package,
                    const QByteArray& privatePem);

// The well-formed public keys (64 hex digits) a PackagePublicKey value lists, separated by
// commas or blanks: more than one while a key is being replaced.
QStringList packagePublicKeys(const QString& setting);

enum class PackageVerdict {
    Verified,
    NoValidKey,    // the configured value holds no well-formed public key
    NotSigned,     // token 1 is no signature (an unsigned server's SHA-256, say)
    Cut,           // fewer bytes than announced
    TooLarge,      // more bytes than announced
    OtherKind,     // a valid signature, made for the other kind of package
    BadSignature,  // altered bytes, another package's token 1, another maker's key
    Cancelled,     // `cancelled` ended the check
};

// Checks a downloaded package against its check answer (token 1, the version time and the size)
// under any of the keys of `publicKeys` (a PackagePublicKey value).
PackageVerdict verifyPackage(PackageKind kind, const QString& signature, qint64 verTs, qint64 size,
                             const QByteArray& package, const QString& publicKeys,
                             const CancelCheck& cancelled = {});
// The same from what arrived: `received` bytes whose SHA-256 is `sha256`.
PackageVerdict verifyPackageDigest(PackageKind kind, const QString& signature, qint64 verTs,
                                   qint64 size, qint64 received, const QByteArray& sha256,
                                   const QString& publicKeys);

// Why a package was refused, in English, for the diagnostic log and the admin tool.
QString packageVerdictText(PackageVerdict verdict);

}  // namespace vexo::update
