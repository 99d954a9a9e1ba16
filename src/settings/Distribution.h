#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vexo::settings {

// Settings fixed by the distribution, read from the read-only "distribution.ini" beside the
// program. A missing file or key falls back to the shipped default. None of them is ever logged.
struct Distribution {
    QString updateBaseUrl;        // ends with "/ctlg/"
    QString supportEmail;         // shown in the update error texts
    QString feedbackEmail;        // the "mailto:" of the feedback button
    QString webSite;              // the maker's web site; its host is the caption of the web button
    QByteArray packageKey;        // 16 ASCII characters: the Blowfish key of enciphered packages
    QByteArray packageIV;         // 8 ASCII characters
    QByteArray databasePassword;  // the key of an encrypted catalogue file
    QString installerPublicKey;   // hex Ed25519 public key that signs installers
    // Hex Ed25519 public keys (commas or blanks between several) that sign the catalogue and
    // media packages; the built-in value is the maker's key this program was built with. Only
    // the explicit "none" takes packages unsigned.
    QString packagePublicKey;
    // The installer's name on the update server and in the download folder: a plain file name
    // that none of the program's own files has (any other value keeps the default).
    QString installerFileName = defaultInstallerFileName();

    static QString defaultInstallerFileName() { return QStringLiteral("vexosetup_nodb.exe"); }
    // Letters, digits, ".", "_" and "-", not starting with "." or "-": safe in a URL, in a
    // path and in the server's configuration.
    static bool isPlainFileName(const QString& name);
    // A plain file name that is not one of the program's own (core/Paths.h): the installer's
    // download must neither replace such a file nor be cleaned up in its place.
    static bool isUsableInstallerFileName(const QString& name);

    // PackagePublicKey=none: the administrator chose to take unsigned catalogue packages.
    bool takesUnsignedPackages() const;

    static Distribution defaults();
    // Reads programDir/distribution.ini over the defaults.
    static Distribution load(const QString& programDir);
    // Reads the files that exist over the defaults, key by key, the last of `files` first: a key
    // an earlier file names replaces what a later one (or the default) gave, and nothing else.
    // `found` gets the names of the files read, the one that counts most first.
    static Distribution loadLayered(const QStringList& files, QStringList* found = nullptr);
    static Distribution loadFile(const QString& file);
    // Reads `file` over `base`, key by key.
    static Distribution loadFileOver(const Distribution& base, const QString& file);

    // The distribution of this run, set once at start-up (the system proxy lookup asks for the
    // update server's address); the defaults until then.
    static const Distribution& current();
    static void setCurrent(const Distribution& d);

    // Host name of webSite in capital letters (the web button's caption).
    QString webSiteCaption() const;
};

}  // namespace vexo::settings
