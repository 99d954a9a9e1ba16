#pragma once

#include <QByteArray>
#include <QString>

namespace vexo::update {

// Ed25519 signatures of the installer. Keys and signatures travel as hex text (64 characters for
// a public key, 128 for a signature); the private key is kept as a PKCS#8 PEM file.

// True only when hexSignature is a valid Ed25519 signature of data under hexPublicKey; malformed
// hex or keys give false.
bool verifyInstallerSignature(const QByteArray& data, const QString& hexSignature,
                              const QString& hexPublicKey);

// What an installer's signature covers: the program version the update server announces for it
// together with its bytes, so that an older signed installer cannot be offered as a newer one.
QByteArray installerReleaseMessage(const QString& version, const QByteArray& installer);
// The signature of an installer released as `version` (the announced text, "1.0.0.45").
bool verifyInstallerRelease(const QByteArray& installer, const QString& version,
                            const QString& hexSignature, const QString& hexPublicKey);

// A system package (.deb) of the program is signed alike, over a context of its own: neither
// signature ever verifies as the other, so an installer cannot be served as a package or the
// reverse.
QByteArray systemPackageReleaseMessage(const QString& version, const QByteArray& package);
bool verifySystemPackageRelease(const QByteArray& package, const QString& version,
                                const QString& hexSignature, const QString& hexPublicKey);

struct InstallerKeyPair {
    QByteArray privatePem;  // PKCS#8 PEM, the secret
    QString publicHex;      // raw 32-byte public key in hex, for distribution.ini
};

// Throws vexo::Error when OpenSSL fails.
InstallerKeyPair generateInstallerKeyPair();
// Signs with a PEM private key; returns the signature in lower-case hex. Throws vexo::Error.
QString signInstaller(const QByteArray& data, const QByteArray& privatePem);
// Signs an installer released as `version`. Throws vexo::Error.
QString signInstallerRelease(const QByteArray& installer, const QString& version,
                             const QByteArray& privatePem);
// Signs a system package released as `version`. Throws vexo::Error.
QString signSystemPackageRelease(const QByteArray& package, const QString& version,
                                 const QByteArray& privatePem);
// The hex public key of a PEM private key. Throws vexo::Error.
QString installerPublicKeyOf(const QByteArray& privatePem);

}  // namespace vexo::update
