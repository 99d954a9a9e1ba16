#include "app/Startup.h"

#include <QThread>

#include "app/MainForm.h"
#include "app/SingleInstance.h"
#include "app/SplashForm.h"
#include "app/VexoApplication.h"
#include "db/SqlError.h"
#include "ui/Guarded.h"
#include "ui/MessageBox.h"

namespace vexo::app {

std::unique_ptr<TMainForm> CreateMainForm(const QString& programDir) {
    try {
        TMainForm::Options options;
        options.programDir = programDir;
        return std::make_unique<TMainForm>(options);
    } catch (const db::SqlError&) {
        ui::MessageBox::show(
            nullptr, QMessageBox::Critical, QStringLiteral("Ошибка"),
            QStringLiteral("Ошибка базы данных. Пожалуйста переустановите программу."));
    } catch (...) {
        ui::showCurrentException();
    }
    return nullptr;
}

int RunProgram(int argc, char** argv) {
    VexoApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(true);

    auto* splash = new TSplashForm;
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

    std::unique_ptr<TMainForm> form = CreateMainForm();
    if (!form) {
        delete splash;
        return 0;
    }
    QObject::connect(&guard, &SingleInstance::activationRequested, form.get(),
                     &TMainForm::BringToFront);
    form->show();
    const int rc = app.exec();
    form.reset();
    delete splash;
    return rc;
}

}  // namespace vexo::app
