#pragma once

#include <QList>
#include <QString>

#include "update/PackageSignature.h"

namespace vexo::admin {

// What became of one package of a published update folder.
struct PackageCheck {
    QString file;  // the package's name in the folder
    update::PackageKind kind;
    bool verified = false;
    QString detail;  // the version time and size when verified, else why not
};

// Checks the catalogue and media packages of an update folder against their check answers,
// under the keys of `publicKeys` (a PackagePublicKey value), as the program does before it takes
// them: each answer signed and not expired (its expiry reported), then the package. Throws
// vexo::Error when the folder is no folder or no well-formed key is given.
QList<PackageCheck> verifySite(const QString& siteDir, const QString& publicKeys);

// The program check answer of an update folder, which every program asks first.
struct ProgramCheck {
    bool usable = false;
    QString detail;  // the version it announces and its download, else what is wrong
};
// Its validity is judged under `publicKeys` as the packages' answers are.
ProgramCheck checkProgramAnswer(const QString& siteDir, const QString& publicKeys);

}  // namespace vexo::admin
