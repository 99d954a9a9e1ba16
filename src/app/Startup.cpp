#include "app/Startup.h"

#include <QThread>

#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "app/SplashWindow.h"
#include "app/VexoApplication.h"
#include "db/SqlError.h"
#include "ui/Guarded.h"
#include "ui/MessageBox.h"

namespace vexo::app {

std::unique_ptr<MainWindow> createMainWindow(const QString& programDir) {
    try {
        MainWindow::Options options;
        options.programDir = programDir;
        return std::make_unique<MainWindow>(options);
    } catch (const db::SqlError&) {
        ui::MessageBox::show(
            nullptr, QMessageBox::Critical, QStringLiteral("Ошибка"),
            QStringLiteral("Ошибка базы данных. Пожалуйста переустановите программу."));
    } catch (...) {
        ui::showCurrentException();
    }
    return nullptr;
}

int runProgram(int argc, char** argv) {
    VexoApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(true);

    auto* splash = new SplashWindow;
    setSplash(splash);
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();
    bool ok = false;
    const int pauseMs = qEnvironmentVariableIntValue("VEXO_SPLASH_MS", &ok);
    QThread::msleep(ok ? pauseMs : 2000);

    QApplication::setApplicationDisplayName(QStringLiteral("Каталог VEXO"));
    QApplication::setApplicationName(QStringLiteral("Каталог VEXO"));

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
