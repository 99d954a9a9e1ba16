#include "app/Startup.h"

#include <QEventLoop>
#include <QTimer>

#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "app/SplashWindow.h"
#include "app/VexoApplication.h"
#include "db/SqlError.h"
#include "ui/DesktopSetup.h"
#include "ui/Guarded.h"
#include "ui/MessageBox.h"

namespace vexo::app {

std::unique_ptr<MainWindow> createMainWindow(const QString& programDir) {
    try {
        MainWindow::Options options;
        options.programDir = programDir;
        return std::make_unique<MainWindow>(options);
    } catch (const db::SqlError&) {
        closeSplash();
        ui::MessageBox::show(
            nullptr, QMessageBox::Critical, QStringLiteral("Ошибка"),
            QStringLiteral("Ошибка базы данных. Пожалуйста переустановите программу."));
    } catch (...) {
        closeSplash();
        ui::showCurrentException();
    }
    return nullptr;
}

void splashPause(int ms) {
    QEventLoop pause;
    QTimer::singleShot(ms, &pause, &QEventLoop::quit);
    pause.exec(QEventLoop::ExcludeUserInputEvents);
}

int runProgram(int argc, char** argv) {
    // The name keys the user's folders and the window class; captions are the program's own,
    // with nothing appended to them.
    QCoreApplication::setApplicationName(QStringLiteral("VexoCatalog"));
    VexoApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(true);
    ui::installQtTranslations(app);
    ui::installDesignFonts();

    auto* splash = new SplashWindow;
    setSplash(splash);
    splash->show();
    bool ok = false;
    const int pauseMs = qEnvironmentVariableIntValue("VEXO_SPLASH_MS", &ok);
    splashPause(ok ? pauseMs : 2000);

    SingleInstance guard(SingleInstance::keyFor(QCoreApplication::applicationFilePath()));
    if (guard.handOverToRunning()) {
        delete splash;
        return 0;
    }
    guard.listen();

    std::unique_ptr<MainWindow> form = createMainWindow();
    if (!form) {
        delete splash;
        return 0;
    }
    QObject::connect(&guard, &SingleInstance::activationRequested, form.get(),
                     &MainWindow::bringToFront);
    form->show();
    const int rc = app.exec();
    form.reset();
    delete splash;
    return rc;
}

}  // namespace vexo::app
