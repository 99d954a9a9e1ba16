// The desktop tests run on a real X server (Xvfb) with a window manager (openbox), both started
// here and stopped at the end, so that they see what the window system gets: captions, stacking,
// what is painted on the screen.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "app/VexoApplication.h"
#include "ui/DesktopSetup.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        std::fprintf(stderr, "Xvfb is missing: run scripts/install-deps\n");
        return 1;
    }
    QProcess xvfb;
    xvfb.setProgram(QStringLiteral("Xvfb"));
    xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    xvfb.start();
    if (!xvfb.waitForReadyRead(20000)) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const QByteArray display = ':' + xvfb.readLine().trimmed();
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QProcess wm;
    wm.start(QStringLiteral("openbox"), {});
    wm.waitForStarted(10000);
    QThread::msleep(500);  // openbox takes over the screen

    int rc;
    {
        QCoreApplication::setApplicationName(QStringLiteral("VexoCatalog"));
        vexo::app::VexoApplication app(argc, argv);
        vexo::ui::installQtTranslations(app);
        vexo::ui::installDesignFonts();
        rc = RUN_ALL_TESTS();
    }
    wm.terminate();
    wm.waitForFinished(5000);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return rc;
}
