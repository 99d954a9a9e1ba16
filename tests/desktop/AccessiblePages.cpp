// Shows the main window over the fixture catalogue and opens its pages one after the other for an
// assistive client in another process (tests/desktop/accessible_pages.py). The window keeps
// answering that client while it waits: the protocol runs on stdin and stdout, a line each.
//   out: "PAGE <name>"   the page is shown and settled
//   in:  "tab"           one Tab key press to the focus widget; answered "FOCUS <object name>"
//   in:  "next"          the next page; "END" after the last one, then the program quits
#include <unistd.h>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "CatalogueFixture.h"
#include "DesignNames.h"
#include "GuiSupport.h"
#include "TestSupport.h"
#include "app/MainWindow.h"
#include "app/Session.h"
#include "app/VexoApplication.h"
#include "catalogue/CatalogueReader.h"
#include "ui/DesktopSetup.h"

using namespace vexo;
using namespace vexo::test;
using namespace vexo::test::names;

namespace {

template <class T = QWidget>
T* find(QWidget* root, const char* name) {
    T* w = root->findChild<T*>(QString::fromLatin1(name));
    if (!w) {
        std::fprintf(stderr, "no control %s\n", name);
        std::exit(2);
    }
    return w;
}

struct Page {
    const char* name;
    std::function<void(app::MainWindow&)> open;
};

void searchCode(app::MainWindow& w, const char* input, const QString& text) {
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    type(find<QLineEdit>(&w, input), text, true);
    settle();
}

const std::vector<Page>& pageList() {
    static const std::vector<Page> list = {
        {"vehicle-lists", [](app::MainWindow&) {}},
        {"configurations",
         [](app::MainWindow& w) {
             choose(find<QComboBox>(&w, kMakeList), QStringLiteral("Lada"));
             choose(find<QComboBox>(&w, kModelList), QStringLiteral("Granta"));
             choose(find<QComboBox>(&w, kVolumeList), QStringLiteral("1.6"));
         }},
        {"configuration-products",
         [](app::MainWindow& w) {
             auto* grid = find<QAbstractItemView>(&w, kConfigurationGrid);
             doubleClickRow(grid, 0);
         }},
        {"code-search",
         [](app::MainWindow& w) {
             QTest::keyClick(&w, Qt::Key_2, Qt::ControlModifier);
             searchCode(w, kCodeInput, QStringLiteral("VX"));
             clickRow(find<QAbstractItemView>(&w, kCodeList), 0);
         }},
        {"cross-search",
         [](app::MainWindow& w) {
             QTest::keyClick(&w, Qt::Key_3, Qt::ControlModifier);
             searchCode(w, kCrossInput, QStringLiteral("0986494195"));
             clickRow(find<QAbstractItemView>(&w, kCrossList), 0);
         }},
        // One hit opens its page: the product with every picture.
        {"product",
         [](app::MainWindow& w) {
             QTest::keyClick(&w, Qt::Key_2, Qt::ControlModifier);
             searchCode(w, kCodeInput, QStringLiteral("VX-100"));
         }},
        {"product-lines", [](app::MainWindow& w) { click(find(&w, kMenuProductLinesButton)); }},
        {"product-line",
         [](app::MainWindow& w) {
             auto* grid = find<QAbstractItemView>(&w, kProductLineGrid);
             clickLinkIn(grid, grid->model()->index(0, 1));
         }},
        {"update-results", [](app::MainWindow& w) { w.showUpdateResults(); }},
    };
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    TempDir dir;
    qputenv("XDG_DATA_HOME", dir.file(QStringLiteral("home/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.file(QStringLiteral("home/config")).toUtf8());
    // The single-instance guard's socket lives here: another running copy cannot answer for us.
    qputenv("TMPDIR", dir.file(QStringLiteral("tmp")).toUtf8());
    QDir().mkpath(dir.file(QStringLiteral("tmp")));
    QCoreApplication::setApplicationName(QStringLiteral("VexoCatalog"));
    app::VexoApplication application(argc, argv);
    ui::installQtTranslations(application);
    ui::installDesignFonts();
    BoxRecorder boxes(QMessageBox::No);

    makeFixtureCatalogue(dir.file(QStringLiteral("vexo.db")));
    // A catalogue update already seen: the status line has its date link, the update results
    // their grid.
    execSql(dir.file(QStringLiteral("vexo.db")),
            QStringLiteral("insert into updates (id, entry_date, hash, type_id, ver_ts, checked) "
                           "values (2, '2026-02-01', 'b', 1, 1700049600, 1);"));
    app::Session::Options options;
    options.programDir = dir.path();
    app::Session session(options);
    app::MainWindow window(session);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        std::fprintf(stderr, "the window did not become active\n");
    session.reader().settle();
    settle();

    std::size_t page = 0;
    auto show = [&] {
        pageList()[page].open(window);
        // A page that reads in the background (the update results) is walked once it has read.
        session.reader().settle();
        settle();
        std::printf("PAGE %s\n", pageList()[page].name);
        std::fflush(stdout);
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QString pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::exit(1);
            return;
        }
        pending += QString::fromUtf8(buffer, int(n));
        qsizetype end;
        while ((end = pending.indexOf(QLatin1Char('\n'))) >= 0) {
            const QString command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (command == QLatin1String("tab")) {
                QWidget* focus = QApplication::focusWidget();
                QTest::keyClick(focus ? focus : &window, Qt::Key_Tab);
                settle();
                focus = QApplication::focusWidget();
                std::printf("FOCUS %s\n", focus ? qPrintable(focus->objectName()) : "-");
                std::fflush(stdout);
            } else if (command == QLatin1String("next")) {
                if (++page < pageList().size()) {
                    show();
                } else {
                    std::printf("END\n");
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                }
            }
        }
    });
    QTimer::singleShot(0, show);
    return QCoreApplication::exec();
}
