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

struct InstallerKeyPair {
    QByteArray privatePem;  // PKCS#8 PEM, the secret
    QString publicHex;      // raw 32-byte public key in hex, for distribution.ini
};

// Throws vexo::Error when OpenSSL fails.
InstallerKeyPair generateInstallerKeyPair();
// Signs with a PEM private key; returns the signature in lower-case hex. Throws vexo::Error.
QString signInstaller(const QByteArray& data, const QByteArray& privatePem);
// The hex public key of a PEM private key. Throws vexo::Error.
QString installerPublicKeyOf(const QByteArray& privatePem);

}  // namespace vexo::update
