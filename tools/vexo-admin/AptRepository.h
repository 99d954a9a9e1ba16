#pragma once

#include <QString>
#include <QStringList>

namespace vexo::admin {

// A static APT repository of the program's packages, made with Debian's own tools:
// apt-ftparchive writes the indexes and the Release file, gpg signs it (InRelease, Release.gpg)
// and exports the public key for the sources entry's Signed-By.
//
//   OUTDIR/pool/main/<package>_<version>_<arch>.deb
//   OUTDIR/dists/<suite>/main/binary-<arch>/Packages, Packages.gz
//   OUTDIR/dists/<suite>/Release, InRelease, Release.gpg
//   OUTDIR/vexo-catalog-archive-keyring.gpg
//   OUTDIR/vexo-catalog.sources     (with a URL: the administrator's sources entry)
struct AptRepositoryOptions {
    QString outDir;
    QStringList packages;  // .deb files; each replaces the pool's file of the same name
    QString signingKey;    // gpg key id, fingerprint or user id of exactly one secret key
    QString gpgHome;       // gpg's home folder ("": gpg's default)
    QString suite = QStringLiteral("stable");
    QString url;  // where OUTDIR is served; "" writes no sources entry
};

inline constexpr const char* kAptKeyringName = "vexo-catalog-archive-keyring.gpg";
inline constexpr const char* kAptSourcesName = "vexo-catalog.sources";

// Signs with exactly one secret key: `signingKey` must match one and only one, and only that key
// is exported. Returns its fingerprint. Throws vexo::Error with what the failing tool said.
QString writeAptRepository(const AptRepositoryOptions& o);

// The fingerprints of the secret keys (primary keys) that `key` matches in gpg's keyring.
QStringList secretKeyFingerprints(const QString& gpgHome, const QString& key);

// A package's control field ("Version", "Architecture", "Package") as dpkg-deb reads it.
// Throws vexo::Error.
QString debField(const QString& deb, const QString& field);

}  // namespace vexo::admin
