// Program versions in Debian's order, and the two decisions that follow it: whether the system's
// package is newer than a user-level copy, and whether a handed-over installation brought the
// version it was started for.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "TestSupport.h"
#include "core/DebianVersion.h"
#include "core/Paths.h"
#include "core/StartProgram.h"
#include "core/SystemPackage.h"

using namespace vexo;

namespace {

// Reduces a comparison to -1, 0 or 1, so cases state only the order and not the size of the
// difference that compareDebianVersions returns.
int sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(DebianVersion, NumericPartsInTurnThenTheRevision) {
    struct Case {
        const char* a;
        const char* b;
        int order;  // a against b
    };
    // Each case is checked both ways. The swapped pair must give the opposite order, so a
    // comparison that only works in one direction fails.
    const Case cases[] = {
        {"1.0.0.44", "1.0.0.45", -1},
        {"1.0.0.45", "1.0.0.100", -1},  // numbers, not digits: 45 < 100
        {"1.0.0.100", "1.0.1.0", -1},
        {"1.0.1.0", "1.0.0.44", 1},  // its digits without points (1010) are fewer than 10044
        {"2.0.0.0", "1.0.0.44", 1},  // 2000 against 10044
        {"2.0.0.0", "1.0.0.100", 1},
        {"1.0.0.45", "1.0.0.45", 0},
        {"1.0.0.045", "1.0.0.45", 0},
        {"1.0.0.45-1", "1.0.0.45-2", -1},
        {"1.0.0.45-9", "1.0.0.45-10", -1},
        {"1.0.0.45", "1.0.0.45-1", -1},  // no revision comes first
        {"1.0.0.45-10", "1.0.0.46-1", -1},
        {"1.0.0.45~rc1-1", "1.0.0.45-1", -1},  // a tilde sorts before the end
        {"1.0.0.45a", "1.0.0.45", 1},
        {"1.0.0.45+b1", "1.0.0.45a", 1},  // letters before other characters
        {"1:1.0.0.1", "2.0.0.0", 1},      // the epoch first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(sign(compareDebianVersions(QLatin1String(c.a), QLatin1String(c.b))), c.order);
        EXPECT_EQ(sign(compareDebianVersions(QLatin1String(c.b), QLatin1String(c.a))), -c.order);
    }
    // Accepted forms: a plain upstream version, one with a revision, one with an epoch and
    // revision, and one with a tilde.
    for (const char* good : {"1.0.0.45", "1.0.0.45-1", "1:2.0-3", "1.0.0.45~rc1"})
        EXPECT_TRUE(isDebianVersion(QLatin1String(good))) << good;
    // Refused: empty, a leading letter, a space, an empty revision, an empty epoch, a non-numeric
    // epoch and a slash.
    for (const char* bad : {"", "a1.0", "1.0 0", "1.0-", ":1.0", "x:1.0", "1.0/2"})
        EXPECT_FALSE(isDebianVersion(QLatin1String(bad))) << bad;
    // The epoch "1:" and the revision "-2" are removed, leaving the upstream part.
    EXPECT_EQ(upstreamVersion(QStringLiteral("1:1.0.0.45-2")), QStringLiteral("1.0.0.45"));
}

// A scratch system root with the package's program and its note of its version.
class SystemRoot {
public:
    // Builds usr/share/vexo-catalog/system-package holding the version line and an
    // owner-executable usr/bin/VexoCatalog. It points VEXO_SYSTEM_PREFIX at usr so the code under
    // test looks here.
    explicit SystemRoot(const QString& packageVersion) {
        QDir().mkpath(dir_.file(QStringLiteral("usr/share/vexo-catalog")));
        QDir().mkpath(dir_.file(QStringLiteral("usr/bin")));
        test::writeFile(dir_.file(QStringLiteral("usr/share/vexo-catalog/system-package")),
                        packageVersion.toLatin1() + '\n');
        const QString program = dir_.file(QStringLiteral("usr/bin/VexoCatalog"));
        test::writeFile(program, "#!/bin/sh\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("VEXO_SYSTEM_PREFIX", dir_.file(QStringLiteral("usr")).toLocal8Bit());
    }
    // Unset, so a later case or test does not find this root once its folder is gone.
    ~SystemRoot() { qunsetenv("VEXO_SYSTEM_PREFIX"); }

private:
    test::TempDir dir_;
};

TEST(DebianVersion, AUserLevelCopyGivesWayOnlyToANewerPackage) {
    struct Case {
        const char* package;
        const char* own;
        bool givesWay;
    };
    const Case cases[] = {
        {"1.0.0.45-1", "1.0.0.44", true},  {"1.0.1.0-1", "1.0.0.44", true},
        {"2.0.0.0-1", "1.0.0.44", true},   {"1.0.0.100-1", "1.0.0.45", true},
        {"1.0.0.44-2", "1.0.0.44", false},  // another revision of the same program
        {"1.0.0.44-1", "1.0.0.45", false}, {"1.0.0.45-1", "2.0.0.0", false},
    };
    test::TempDir userData;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.package) + " over " + c.own);
        // A fresh root for each case. The previous root's destructor has already unset the
        // variable.
        SystemRoot root(QLatin1String(c.package));
        // own is the user-level copy's version. The result holds the package only when the copy
        // should give way, and then carries the package's full version.
        const auto newer = newerSystemProgram(userData.path(), QLatin1String(c.own));
        EXPECT_EQ(newer.has_value(), c.givesWay);
        if (newer) {
            EXPECT_EQ(newer->version, QLatin1String(c.package));
        }
    }
}

TEST(DebianVersion, AHandedOverInstallationCountsOnlyWithTheVersionItWasFor) {
    // This build's version in four dotted parts, from which the cases are built.
    const QString running = fileVersionString();  // this build's own
    QStringList parts = running.split(u'.');
    ASSERT_EQ(parts.size(), 4);
    const QString nextMajor = QString::number(parts[0].toInt() + 1) + QStringLiteral(".0.0.0");
    struct Case {
        QString wanted;
        InstallationOutcome outcome;
    };
    const Case cases[] = {
        {running, InstallationOutcome::Succeeded},
        {running + QStringLiteral("-1"), InstallationOutcome::Succeeded},
        {nextMajor, InstallationOutcome::Failed},  // the installer ended well, the old program runs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted.toStdString());
        test::TempDir dir;
        // The pending note records the version the installation was started for. The result "0"
        // says the installer ended well in every case, so the outcome depends only on whether the
        // running build is that version.
        test::writeFile(dir.file(QStringLiteral("vexosetup.pending")),
                        "pid=0\nfile=.vexosetup-x\nversion=" + c.wanted.toLatin1() + '\n');
        test::writeFile(dir.file(QStringLiteral("vexosetup.result")), "0\n");
        EXPECT_EQ(takeInstallationOutcome(dir.path()), c.outcome);
    }
}

TEST(SystemSources, TheCandidateCountsOnlyWhenARepositoryOffersIt) {
    const QByteArray fromRepository =
        "vexo-catalog:\n"
        "  Installed: 1.0.0.44-1\n"
        "  Candidate: 1.0.0.45-1\n"
        "  Version table:\n"
        "     1.0.0.45-1 500\n"
        "        500 http://update.example.ru/ctlg/apt stable/main amd64 Packages\n"
        " *** 1.0.0.44-1 100\n"
        "        100 /var/lib/dpkg/status\n";
    // The candidate counts because a repository line offers it above the installed version.
    EXPECT_EQ(candidateFromPolicy(fromRepository), QStringLiteral("1.0.0.45-1"));
    const QByteArray installedOnly =
        "vexo-catalog:\n"
        "  Installed: 1.0.0.44-1\n"
        "  Candidate: 1.0.0.44-1\n"
        "  Version table:\n"
        " *** 1.0.0.44-1 100\n"
        "        100 /var/lib/dpkg/status\n";
    // Candidate equal to the installed version, known only from the installed status: no
    // candidate.
    EXPECT_EQ(candidateFromPolicy(installedOnly), QString());
    // The installed version is still the candidate although a repository has it too.
    const QByteArray staleMirror =
        "vexo-catalog:\n"
        "  Installed: 1.0.0.44-1\n"
        "  Candidate: 1.0.0.44-1\n"
        "  Version table:\n"
        " *** 1.0.0.44-1 500\n"
        "        500 http://mirror.example.ru/apt stable/main amd64 Packages\n"
        "        100 /var/lib/dpkg/status\n";
    // A candidate equal to the installed version is still returned when a repository lists it.
    EXPECT_EQ(candidateFromPolicy(staleMirror), QStringLiteral("1.0.0.44-1"));
    // Output without a package section gives no candidate.
    EXPECT_EQ(candidateFromPolicy("N: Unable to locate package vexo-catalog\n"), QString());
}

}  // namespace
