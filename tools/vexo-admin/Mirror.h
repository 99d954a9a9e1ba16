#pragma once

#include <QString>
#include <QStringList>

namespace vexo::admin {

struct MirrorOptions {
    QString site;                // http(s)://…/ctlg/, a folder, or file:///…/
    QString outDir;              // the copy
    QString packagePublicKey;    // PackagePublicKey of the distribution
    QString installerPublicKey;  // InstallerPublicKey of the distribution
    QString installerName;       // InstallerFileName of the distribution
};

// Copies a published update site into a folder that programs can take as their base URL
// (file:///…/), or that a web server serves. Everything is fetched and checked first, as the
// program checks it: each check answer signed and current, each package against its answer
// under the package key, the installer and the system package under the installer key. Only
// then does the copy change, all at once, packages before the answers that announce them. A
// package the copy already holds unchanged (the same answer, the bytes verifying) is not
// fetched again. Throws vexo::Error, naming what was refused; the copy is then as it was.
// Returns one line per file: copied (with its size) or unchanged.
QStringList mirrorSite(const MirrorOptions& options);

}  // namespace vexo::admin
