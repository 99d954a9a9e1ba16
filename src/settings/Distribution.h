#pragma once

#include <QByteArray>
#include <QString>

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

    static Distribution defaults();
    // Reads programDir/distribution.ini over the defaults.
    static Distribution load(const QString& programDir);

    // Host name of webSite in capital letters (the web button's caption).
    QString webSiteCaption() const;
};

}  // namespace vexo::settings
