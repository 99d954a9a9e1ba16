#pragma once

#include <QByteArray>
#include <QString>

#include "settings/Distribution.h"

namespace vexo::db {
class Conn;
}

namespace vexo::admin {

// The two package documents of a catalogue file. Values the package format cannot carry are
// written as the importer would read them back: NULL text as "", NULL numbers as 0; text that is
// not valid UTF-8 or holds characters XML 1.0 forbids is refused (vexo::Error).
QByteArray exportCatalogueXml(db::Conn& conn);
QByteArray exportMediaXml(db::Conn& conn);

// One gzip member (deflate, best compression) holding `data`.
QByteArray gzipBytes(const QByteArray& data);
// gzip, then, when asked, the package cipher.
QByteArray makePackage(const QByteArray& xml, bool encrypt, const QByteArray& key,
                       const QByteArray& iv);

// Opens a catalogue file for a tool: plain first, with the password when it turns out to be
// encrypted. Throws vexo::Error with a readable text.
void openCatalogueFile(db::Conn& conn, const QString& path, const QByteArray& password,
                       bool readOnly);

struct PublishOptions {
    QString database;
    QString outDir;
    bool encrypt = false;
    QByteArray key, iv, password;
    QString installer;  // empty: the application check announces the version with no download
    // The installer's name on the server (InstallerFileName of the distribution).
    QString installerName = settings::Distribution::defaultInstallerFileName();
    QString version;  // X.Y.Z.W; empty: this tool's own (the program's), without an installer
    // The system's package (.deb) of the same version, for programs that the package installed;
    // empty: none is offered. Needs the installer.
    QString package;
    QByteArray signingKeyPem;
    // Signs the packages' check answers (token 1) when given; PKCS#8 PEM from keygen.
    QByteArray packageSigningKeyPem;
    QString packagePublicKey;  // PackagePublicKey of the distribution; the key must be in it
    qint64 versionTime = 0;    // Unix seconds written into the check responses
    QString location = QStringLiteral("/ctlg/");  // URL path of the folder in nginx-vexo.conf
    // With the package signing key, each check answer holds for this many days from now.
    int validDays = 30;
    qint64 now = 0;  // the publication time, Unix seconds (0: the clock's)
    // The shop cache's configuration (nginx-vexo-shop.conf): the maker's address of the folder,
    // where the shop server listens, and where it keeps the packages.
    QString siteUrl = QStringLiteral("http://updates.example/ctlg/");
    QString shopListen = QStringLiteral("8080");
    QString shopCacheDir = QStringLiteral("/var/cache/nginx/vexo-catalog");
};

// The longest validity a check answer can be given, in days.
inline constexpr int kMaxValidDays = 3650;

// The largest version time the programs can read (2^31 - 1).
inline constexpr qint64 kMaxVersionTime = 2147483647;

// Writes the update server's folder. Throws vexo::Error.
void publish(const PublishOptions& o);

// The nginx snippet that serves outDir under location.
QString nginxConfig(const QString& absOutDir, const QString& location, bool catalogueEncrypted,
                    bool mediaEncrypted);
// The nginx configuration of a shop's caching server (a file for conf.d): it fetches from
// `siteUrl` on behalf of the shop's computers, which ask it at the same `location`.
QString shopCacheConfig(const QString& siteUrl, const QString& location, const QString& listen,
                        const QString& cacheDir);

}  // namespace vexo::admin
