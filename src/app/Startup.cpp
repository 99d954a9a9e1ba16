#include "app/Startup.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "app/MainWindow.h"
#include "app/Session.h"
#include "app/SingleInstance.h"
#include "app/SplashWindow.h"
#include "app/VexoApplication.h"
#include "core/Locations.h"
#include "core/Paths.h"
#include "core/SystemPackage.h"
#include "db/SqlError.h"
#include "ui/DesktopSetup.h"
#include "ui/Guarded.h"
#include "ui/MessageBox.h"

namespace vexo::app {

std::unique_ptr<Session> openSession(const QString& programDir) {
    Session::Options options;
    options.programDir = programDir;
    return openSession(options);
}

std::unique_ptr<Session> openSession(const Session::Options& options) {
    try {
        return std::make_unique<Session>(options);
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

namespace {

struct CommandLine {
    Locations locations;
    bool reportFirstFrame = false;
    bool closeAfterFirstFrame = false;
};

// A user-level copy (from the portable update path) must not hide a newer program that the
// system's package installed since: it starts that program in its own place, with the same
// arguments. Nothing happens when the start fails: this copy runs on.
void handOverToNewerSystemProgram(char** argv) {
#ifdef Q_OS_UNIX
    const std::optional<NewerSystemProgram> newer =
        newerSystemProgram(installedDataDir(executableDir()), fileVersionString());
    if (!newer)
        return;
    const QByteArray program = QFile::encodeName(newer->program);
    qputenv(kHandedOverFromVariable, QFile::encodeName(QCoreApplication::applicationFilePath()) +
                                         ' ' + fileVersionString().toUtf8());
    char* const own = argv[0];
    argv[0] = const_cast<char*>(program.constData());
    ::execv(program.constData(), argv);
    argv[0] = own;
    qunsetenv(kHandedOverFromVariable);
#else
    Q_UNUSED(argv);
#endif
}

// --help and --version answer and end the program here, before any window (and without a
// display).
CommandLine parseCommandLine(int argc, char** argv) {
    QCoreApplication core(argc, argv);
    ui::installQtTranslations(core);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Каталог VEXO: автозапчасти VEXO по автомобилю, по артикулу и по кроссам."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption catalogue(QStringLiteral("catalogue"),
                                       QStringLiteral("Открыть другой файл каталога."),
                                       QStringLiteral("FILE"));
    parser.addOption(catalogue);
    // For the start-up benchmark: the first painted frame is reported on standard output, and
    // the window may close itself right after it, as its close box would.
    QCommandLineOption report(QStringLiteral("report-first-frame"));
    report.setFlags(QCommandLineOption::HiddenFromHelp);
    QCommandLineOption close(QStringLiteral("close-after-first-frame"));
    close.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(report);
    parser.addOption(close);
    // Qt's own options (-platform, -style ...) are the application object's.
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    handOverToNewerSystemProgram(argv);
    return {Locations::forProgram(executableDir(), parser.value(catalogue)),
            parser.isSet(report) || parser.isSet(close), parser.isSet(close)};
}

// Reports the main window's first painted frame.
class FirstFrame : public QObject {
public:
    FirstFrame(QWidget* window, bool close) : QObject(window), window_(window), close_(close) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::UpdateRequest && window_->isVisible()) {
            // Painted once the event has been handled.
            QTimer::singleShot(0, this, [this] {
                std::printf("first-frame\n");
                if (close_) {
                    std::printf("closing\n");
                    std::fflush(stdout);
                    window_->close();
                }
                std::fflush(stdout);
            });
            window_->removeEventFilter(this);
        }
        return false;
    }

private:
    QWidget* window_;
    bool close_;
};

}  // namespace

int runProgram(int argc, char** argv) {
    // The name keys the user's folders and the window class; captions are the program's own,
    // with nothing appended to them.
    QCoreApplication::setApplicationName(QStringLiteral("VexoCatalog"));
    QCoreApplication::setApplicationVersion(fileVersionString());
    const CommandLine commandLine = parseCommandLine(argc, argv);
    // An encrypted catalogue's key is derived while the splash comes up.
    std::shared_future<db::CatalogueKey> catalogueKey =
        Session::deriveCatalogueKey(commandLine.locations);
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

    Session::Options options;
    options.locations = commandLine.locations;
    options.catalogueKey = std::move(catalogueKey);
    std::unique_ptr<Session> session = openSession(options);
    if (!session) {
        delete splash;
        return 0;
    }
    auto form = std::make_unique<MainWindow>(*session);
    QObject::connect(&guard, &SingleInstance::activationRequested, form.get(),
                     &MainWindow::bringToFront);
    if (commandLine.reportFirstFrame)
        new FirstFrame(form.get(), commandLine.closeAfterFirstFrame);
    form->show();
    const int rc = app.exec();
    form.reset();
    session.reset();
    delete splash;
    return rc;
}

}  // namespace vexo::app
