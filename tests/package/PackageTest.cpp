// The Debian package as a user's system gets it: what Debian's own checks say of it, what it
// depends on, what it lays out where, and whether its desktop entry finds the program's window.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "PackageSupport.h"
#include "TestSupport.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "settings/Distribution.h"
#include "update/PackageSignature.h"

using namespace vexo;
using namespace vexo::ptest;

namespace {

// The application id names the desktop entry, the metainfo file and every icon file, and the
// entry's Icon key must equal it.
const QString kAppId = QStringLiteral(VEXO_APP_ID);
const QString kDesktopFile =
    QStringLiteral("usr/share/applications/") + kAppId + QStringLiteral(".desktop");

// One group of a desktop entry, key by key (the file is UTF-8; QSettings would mangle it).
QMap<QString, QString> desktopEntry(const QString& file) {
    // An unreadable file gives an empty map. Group headers and comment lines are skipped, and each
    // line is split at its first '='. For example, "Name[ru]=Каталог VEXO" gives the key
    // "Name[ru]". Keys from every group land in one map, and a later duplicate replaces an earlier
    // one.
    QFile f(file);
    QMap<QString, QString> keys;
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        // eq > 0 also drops a line that begins with '=', since it would have an empty key.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

TEST(Package, PassesTheDebianChecks) {
    struct Check {
        const char* name;
        QString program;
        QStringList args;
    };
    // lintian fails only on errors, and a tag display limit of 0 lists every occurrence rather
    // than a sample.
    const Check checks[] = {
        {"desktop entry", QStringLiteral("desktop-file-validate"), {inRoot(kDesktopFile)}},
        {"AppStream metadata",
         QStringLiteral("appstreamcli"),
         {QStringLiteral("validate"), QStringLiteral("--no-net"),
          inRoot(QStringLiteral("usr/share/metainfo/") + kAppId +
                 QStringLiteral(".metainfo.xml"))}},
        {"lintian",
         QStringLiteral("lintian"),
         {QStringLiteral("--fail-on"), QStringLiteral("error"),
          QStringLiteral("--tag-display-limit"), QStringLiteral("0"), packageFile()}},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.name);
        // A missing tool ends the whole test at the first such check, not just this one.
        ASSERT_FALSE(QStandardPaths::findExecutable(c.program).isEmpty())
            << c.program.toStdString() << " is missing: run scripts/install-deps";
        const ProcessResult r = runProcess(c.program, c.args);
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.describe().toStdString();
        // lintian's own verdict on errors, whatever its exit code means in this version
        EXPECT_FALSE(QString::fromUtf8(r.out).contains(
            QRegularExpression(QStringLiteral("^E: "), QRegularExpression::MultilineOption)))
            << r.describe().toStdString();
    }
}

TEST(Package, DependsOnItsLibrariesAndOnWhatTheProgramLoadsByName) {
    const ProcessResult r =
        runProcess(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), packageFile()});
    ASSERT_EQ(r.exitCode, 0) << r.describe().toStdString();
    // 9 is the length of "Depends: ". If more than one line matched, the last one would win.
    QString depends;
    for (const QString& line : QString::fromUtf8(r.out).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Depends: ")))
            depends = line.mid(9);
    QStringList names;
    // Each entry is cut to its first word, which drops version constraints: "libcurl4 (>= 7.16.2)"
    // becomes "libcurl4".
    for (const QString& d : depends.split(QLatin1Char(',')))
        names << d.trimmed().section(QLatin1Char(' '), 0, 0);
    // Computed from the binaries, and named because the program opens them by name.
    for (const char* name :
         {"libqt6widgets6", "libsqlcipher0", "libcurl4", "libexpat1", "fonts-liberation",
          "fonts-wine", "qt6-translations-l10n", "qt6-qpa-plugins"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name)))
            << name << " in " << depends.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.out).contains(QStringLiteral("Package: vexo-catalog\n")));
}

TEST(Package, LaysTheProgramOutByTheLinuxConventions) {
    for (const char* program : {"usr/bin/VexoCatalog", "usr/bin/vexo-admin"})
        EXPECT_TRUE(QFileInfo(inRoot(QString::fromLatin1(program))).isExecutable()) << program;
    const QString data = inRoot(QStringLiteral("usr/share/vexo-catalog/"));
    const QString catalogue = data + QStringLiteral("vexo.db");
    ASSERT_TRUE(QFileInfo::exists(catalogue));

    // Every picture the product lines' pages show is shipped beside the catalogue.
    db::Conn conn;
    conn.setDatabase(catalogue);
    // The shipped catalogue is opened read-only so that the check cannot change it.
    conn.setReadOnly(true);
    conn.connect();
    db::Query q(conn, QStringLiteral("select description || description_long || purpose from "
                                     "prod_groups"));
    QStringList pictures;
    // This captures the double-quoted src of each img tag. For example, <img class="x"
    // src="pics/a.png"> gives "pics/a.png", which is then resolved against the data folder.
    static const QRegularExpression kImg(QStringLiteral("<img[^>]*src=\"([^\"]+)\""));
    while (q.next()) {
        auto it = kImg.globalMatch(q.text(0));
        while (it.hasNext())
            pictures << it.next().captured(1);
    }
    conn.disconnect();
    // Without at least one picture, the loop below would pass without checking anything.
    ASSERT_FALSE(pictures.isEmpty());
    for (const QString& p : pictures)
        EXPECT_FALSE(QImage(data + p).isNull()) << p.toStdString();

    // The icon in the usual sizes, each of its folder's size.
    const QMap<QString, QString> entry = desktopEntry(inRoot(kDesktopFile));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")), kAppId);
    // A missing icon gives a null image of size 0×0, so the size comparison fails for that size
    // alone.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage icon(inRoot(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/").arg(size)) +
                          kAppId + QStringLiteral(".png"));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    }
    EXPECT_EQ(entry.value(QStringLiteral("Name[ru]")), QStringLiteral("Каталог VEXO"));
    EXPECT_FALSE(entry.value(QStringLiteral("Name")).isEmpty());
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), QStringLiteral("VexoCatalog"));

    // The packaged program asks the update server for the installer made for it.
    const settings::Distribution d =
        settings::Distribution::loadFile(data + QStringLiteral("distribution.ini"));
    EXPECT_EQ(d.installerFileName, QStringLiteral("vexosetup_linux.run"));
    // The package must keep the default update server and not point elsewhere.
    EXPECT_EQ(d.updateBaseUrl, settings::Distribution::defaults().updateBaseUrl);
    // It verifies catalogue and media packages with the key the build was given or made.
    EXPECT_FALSE(update::packagePublicKeys(d.packagePublicKey).isEmpty())
        << d.packagePublicKey.toStdString();
}

// The window manager matches a window to its desktop entry by WM_CLASS: read the one the
// program's window really carries on an X server.
TEST(Package, TheDesktopEntryNamesTheWindowsClass) {
    for (const char* tool : {"Xvfb", "xwininfo", "xprop"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            << tool << " is missing: run scripts/install-deps";
    QProcess xvfb;
    // -displayfd 1 makes Xvfb choose a free display and write its number to stdout. The line below
    // turns "99" into ":99".
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb.waitForReadyRead(20000));
    const QString display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine().trimmed());

    test::TempDir home;
    QProcessEnvironment env = userEnvironment(home.path(), home.path());
    // Only the platform is switched from offscreen to xcb; the rest of the user environment stays.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(inRoot(QStringLiteral("usr/bin/VexoCatalog")),
                  {QStringLiteral("--report-first-frame")});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray out;
    // The output is polled up to 600 × 100 ms, that is 60 s. The loop stops early when the frame
    // is reported or the program exits.
    for (int i = 0; i < 600 && !out.contains("first-frame") && program.state() == QProcess::Running;
         ++i) {
        program.waitForReadyRead(100);
        out += program.readAllStandardOutput();
    }
    const bool shown = out.contains("first-frame");
    ASSERT_TRUE(shown) << program.readAllStandardError().toStdString();

    // The X tools get the machine's own environment, pointed at the test display.
    QProcessEnvironment x = QProcessEnvironment::systemEnvironment();
    x.insert(QStringLiteral("DISPLAY"), display);
    const ProcessResult tree = runProcess(QStringLiteral("xwininfo"),
                                          {QStringLiteral("-root"), QStringLiteral("-tree")}, x);
    QString window;
    // A tree line reads like 0x400005 "Каталог VEXO": (...), and its first field is the window id.
    // If the title appears more than once, the last line wins.
    for (const QString& line : QString::fromUtf8(tree.out).split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("\"Каталог VEXO\"")))
            window = line.trimmed().section(QLatin1Char(' '), 0, 0);
    ASSERT_FALSE(window.isEmpty()) << tree.describe().toStdString();
    const ProcessResult wmClass = runProcess(
        QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_CLASS")}, x);
    // The program was started without the close flag, so it is killed here. Xvfb is stopped before
    // the result is judged.
    program.kill();
    program.waitForFinished(5000);
    xvfb.terminate();
    xvfb.waitForFinished(5000);

    // WM_CLASS(STRING) = "instance", "class"
    const QStringList parts = QString::fromUtf8(wmClass.out).split(QLatin1Char('"'));
    ASSERT_GE(parts.size(), 4) << wmClass.describe().toStdString();
    EXPECT_EQ(desktopEntry(inRoot(kDesktopFile)).value(QStringLiteral("StartupWMClass")), parts[3]);
}

}  // namespace
