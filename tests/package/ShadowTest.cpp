// A user-level copy of the program (what the portable update path installs into ~/.local) never
// hides a newer program that the system's package installed later: the copy's menu entry and
// ~/.local/bin link then start the package's program, and the log says which one runs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "PackageSupport.h"
#include "TestSupport.h"

using namespace vexo;
using namespace vexo::ptest;

namespace {

const QString kInstaller = QStringLiteral(VEXO_INSTALLER);
const QString kVersion = QStringLiteral(VEXO_VERSION);

// The package this build made, relabelled as another version (its control file and its note of
// its version), unpacked into `root` as dpkg would lay it out.
bool unpackAs(const QString& version, const QString& work, const QString& root) {
    const QString tree = work + QStringLiteral("/tree-") + version;
    const QString deb = work + QStringLiteral("/vexo-catalog_") + version + QStringLiteral(".deb");
    if (runProcess(QStringLiteral("dpkg-deb"), {QStringLiteral("-R"), packageFile(), tree})
            .exitCode != 0)
        return false;
    const QString control = tree + QStringLiteral("/DEBIAN/control");
    QString text = QString::fromUtf8(readAll(control));
    text.replace(QRegularExpression(QStringLiteral("\nVersion: [^\n]*\n")),
                 QStringLiteral("\nVersion: ") + version + u'\n');
    test::writeFile(control, text.toUtf8());
    test::writeFile(tree + QStringLiteral("/usr/share/vexo-catalog/system-package"),
                    version.toUtf8() + '\n');
    return runProcess(QStringLiteral("dpkg-deb"),
                      {QStringLiteral("--root-owner-group"), QStringLiteral("-b"), tree, deb})
                   .exitCode == 0 &&
           runProcess(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root}).exitCode == 0;
}

// The program the user's menu entry starts (its Exec line, unquoted).
QString menuProgram(const QString& home) {
    const QByteArray entry = readAll(home + QStringLiteral("/.local/share/applications/") +
                                     QStringLiteral(VEXO_APP_ID) + QStringLiteral(".desktop"));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\nExec=\"([^\"]+)\"\n")).match(QString::fromUtf8(entry));
    return m.hasMatch() ? m.captured(1) : QString();
}

TEST(Shadow, ANewerPackageStartsInPlaceOfTheUsersOwnCopy) {
    test::TempDir home, tmp, work;
    QProcessEnvironment installEnv = userEnvironment(home.path(), tmp.path());
    const ProcessResult installed = runProcess(QStringLiteral("/bin/sh"), {kInstaller}, installEnv);
    ASSERT_EQ(installed.exitCode, 0) << installed.describe().toStdString();
    const QString userProgram = menuProgram(home.path());
    ASSERT_EQ(userProgram, home.file(QStringLiteral(".local/bin/VexoCatalog")));
    const QString userTree =
        QFileInfo(home.file(QStringLiteral(".local/lib/vexo-catalog/current"))).canonicalFilePath();
    ASSERT_FALSE(userTree.isEmpty());

    // The last number of the version raised by one: a newer package.
    QStringList parts = kVersion.split(u'.');
    parts.last() = QString::number(parts.last().toInt() + 1);
    const QString newer = parts.join(u'.') + QStringLiteral("-1");
    const QString same = kVersion + QStringLiteral("-1");
    struct Case {
        const char* name;
        QString packageVersion;  // "": no package installed
        bool packageStarts;
    };
    const Case cases[] = {
        {"no package", {}, false},
        {"a package of the same version", same, false},
        {"a newer package", newer, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = work.file(QString::fromLatin1(c.name).replace(u' ', u'-'));
        QDir().mkpath(root);
        if (!c.packageVersion.isEmpty()) {
            ASSERT_TRUE(unpackAs(c.packageVersion, work.path(), root));
        }
        QProcessEnvironment env = userEnvironment(home.path(), tmp.path());
        env.insert(QStringLiteral("VEXO_SYSTEM_PREFIX"), root + QStringLiteral("/usr"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vexo.log.info=true"));
        const ProcessResult r = startAndClose(userProgram, env);
        ASSERT_TRUE(showedItsWindow(r)) << r.describe().toStdString();
        const QString log = QString::fromUtf8(r.err);
        const QString packageProgram =
            QFileInfo(root + QStringLiteral("/usr/bin/VexoCatalog")).canonicalFilePath();
        if (c.packageStarts) {
            EXPECT_TRUE(log.contains(QStringLiteral("Program=") + packageProgram + u' ' + kVersion +
                                     QStringLiteral(" (package ") + newer + u')'))
                << log.toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("Layout=package"))) << log.toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("StartedInPlaceOf=") + userTree +
                                     QStringLiteral("/bin/VexoCatalog ") + kVersion))
                << log.toStdString();
        } else {
            EXPECT_TRUE(log.contains(QStringLiteral("Program=") + userTree +
                                     QStringLiteral("/bin/VexoCatalog ") + kVersion + u'\n'))
                << log.toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("Layout=installed"))) << log.toStdString();
            EXPECT_FALSE(log.contains(QStringLiteral("StartedInPlaceOf="))) << log.toStdString();
        }
    }
}

}  // namespace
