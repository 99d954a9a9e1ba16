// Takes the documentation screenshots from the real main window: it drives the pages with the
// mouse and the keyboard, as a user does, and grabs the window after each step. Run it under Xvfb
// (or offscreen) with the folder that holds the catalogue: vexo-screenshots PROGRAM_DIR OUTPUT_DIR
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>

#include "DesignNames.h"
#include "app/MainWindow.h"
#include "app/Session.h"
#include "app/VexoApplication.h"
#include "db/Query.h"
#include "ui/MessageBox.h"

namespace {

using namespace vexo::test::names;

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(30);
    }
}

// Under a window system the screen as the user sees it (frame, pop-ups and all); offscreen the
// window's own drawing.
bool save(QWidget* w, const QString& dir, const char* name) {
    settle();
    const QString file = QDir(dir).filePath(QString::fromLatin1(name));
    QPixmap shot;
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        const QRect r = w->frameGeometry();
        shot = w->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    } else {
        shot = w->grab();
    }
    const bool ok = shot.save(file);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "failed", qPrintable(file));
    return ok;
}

template <class T = QWidget>
T* find(QWidget* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
}

// Opens a list and takes the item `index` with the arrow keys and Enter.
void choose(QComboBox* box, int index) {
    QTest::mouseClick(box, Qt::LeftButton);
    QAbstractItemView* view = box->view();
    for (int k = qMax(0, view->currentIndex().row()); k < index; ++k)
        QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    settle();
}

void openTab(QWidget* window, int index) {
    QTabBar* bar = find<QTabWidget>(window, kSearchTabs)->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

void search(QWidget* window, const char* edit, const char* button, const QString& text) {
    auto* e = find<QLineEdit>(window, edit);
    e->setText(text);
    QTest::mouseClick(find(window, button), Qt::LeftButton);
    // One hit opens its product page: back to the search, which shows it.
    auto* pages = find<QStackedWidget>(window, kMainPages);
    if (pages->currentWidget()->objectName() == QLatin1String(kProductPage))
        QTest::keyClick(window, Qt::Key_Backspace);
    settle();
}

void clickRow(QAbstractItemView* view, int row) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 0)).center());
}

// Clicks the link at the end of a label.
void clickLink(QLabel* label) {
    QTextDocument d;
    d.setHtml(label->text());
    const int width = label->fontMetrics().horizontalAdvance(d.toPlainText());
    const int end = (label->alignment() & Qt::AlignRight) ? label->width() : width;
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(end - 6, label->height() / 2));
}

// Clicks the first link in a cell, found where the pointer turns into the hand.
void clickLinkIn(QAbstractItemView* view, const QModelIndex& index) {
    const QRect r = view->visualRect(index);
    for (int y = r.top() + 1; y < r.bottom(); y += 2) {
        for (int x = r.left() + 1; x < view->viewport()->width(); x += 3) {
            QTest::mouseMove(view->viewport(), QPoint(x, y));
            if (view->viewport()->cursor().shape() == Qt::PointingHandCursor) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(x, y));
                return;
            }
        }
    }
}

// Types as the keyboard does, Cyrillic letters too, into whatever has the focus (a cell's editor
// once the first key opened it).
void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : w;
        const auto key = Qt::Key(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, to, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, to, key, QString(c), Qt::NoModifier);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A user of its own, whose history starts empty.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    vexo::app::VexoApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Каталог VEXO"));
    if (argc != 3) {
        std::fprintf(stderr, "usage: vexo-screenshots PROGRAM_DIR OUTPUT_DIR\n");
        return 2;
    }
    // Absolute now: the program changes the working folder to its own.
    const QString out = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    QDir().mkpath(out);
    // The start-up question of an unseen update is answered No here.
    vexo::ui::MessageBox::setHook(
        [](const vexo::ui::MessageBox::Request&) { return QMessageBox::No; });
    vexo::app::Session::Options options;
    options.programDir = QString::fromLocal8Bit(argv[1]);
    vexo::app::Session session(options);
    vexo::app::MainWindow window(session);
    window.show();
    window.activateWindow();
    settle();
    bool ok = true;

    auto* makes = find<QComboBox>(&window, kMakeList);
    choose(makes, qMin(3, makes->count() - 1));
    auto* models = find<QComboBox>(&window, kModelList);
    choose(models, qMin(1, models->count() - 1));
    ok &= save(&window, out, "search-vehicle.png");
    auto* configurations = find<QAbstractItemView>(&window, kConfigurationGrid);
    clickRow(configurations, 0);
    QTest::keyClick(configurations, Qt::Key_Return);
    auto* products = find<QTreeWidget>(&window, kConfigurationProductsGrid);
    if (products->topLevelItemCount() > 0)
        clickRow(products, 0);
    ok &= save(&window, out, "search-vehicle-products.png");

    openTab(&window, 1);
    search(&window, kCodeInput, kCodeSearchButton, QStringLiteral("VX-1"));
    auto* codes = find<QAbstractItemView>(&window, kCodeList);
    if (codes->model()->rowCount() > 0)
        clickRow(codes, 0);
    ok &= save(&window, out, "search-code.png");

    openTab(&window, 2);
    {
        // A competitor code typed the way a customer reads it off a box: lower case, dashes.
        vexo::db::Query q(
            session.database().connection(),
            QStringLiteral("select code from cross_codes order by id limit 1 offset 7"));
        const QString code = q.next() ? q.text(0) : QString();
        search(&window, kCrossInput, kCrossSearchButton,
               code.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
    }
    auto* cross = find<QAbstractItemView>(&window, kCrossList);
    if (cross->model()->rowCount() > 0)
        clickRow(cross, 0);
    ok &= save(&window, out, "search-cross.png");

    openTab(&window, 1);
    clickLink(find<QLabel>(&window, kCodeCardLink));
    ok &= save(&window, out, "product.png");

    QTimer::singleShot(1000, [&] {
        if (QWidget* preview = QApplication::activeModalWidget()) {
            ok &= save(preview, out, "print-preview.png");
            preview->close();
        }
    });
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);

    QTimer::singleShot(300, [&] {
        if (QWidget* image = QApplication::activeModalWidget()) {
            ok &= save(image, out, "image-window.png");
            image->close();
        }
    });
    QTest::mouseClick(find(&window, kProductPicture), Qt::LeftButton);

    QTest::mouseClick(find(&window, kMenuProductLinesButton), Qt::LeftButton);
    ok &= save(&window, out, "product-lines.png");
    auto* lines = find<QTableWidget>(&window, kProductLineGrid);
    if (lines->rowCount() > 0)
        clickLinkIn(lines, lines->model()->index(0, 1));
    ok &= save(&window, out, "product-line-details.png");

    window.showUpdateResults();
    ok &= save(&window, out, "update-results.png");

    // The history: the codes searched above offered as the user types, the vehicles from the
    // drop-down.
    QTest::mouseClick(find(&window, kMenuSearchButton), Qt::LeftButton);
    openTab(&window, 1);
    auto* edit = find<QLineEdit>(&window, kCodeInput);
    edit->clear();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Down);
    ok &= save(&window, out, "recent-codes.png");
    // Closed as a click elsewhere would close it (a synthetic click goes past the popup).
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    if (edit->completer())
        edit->completer()->popup()->hide();
    openTab(&window, 0);
    QTimer::singleShot(500, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            ok &= save(&window, out, "recent-vehicles.png");
            menu->close();
        }
    });
    QTest::mouseClick(find(&window, kRecentVehiclesButton), Qt::LeftButton);
    // Last, so that the pages above show what they always showed.
    openTab(&window, 1);
    {
        // A code typed off a box: lower case, no blank or dash, a Cyrillic "х": nothing is
        // found, and the similar codes are offered.
        vexo::db::Query q(session.database().connection(),
                          QStringLiteral("select name from products where name like 'VX %-%' "
                                         "order by id limit 1 offset 3"));
        const QString code = q.next() ? q.text(0) : QString();
        search(&window, kCodeInput, kCodeSearchButton,
               code.toLower()
                   .remove(QLatin1Char(' '))
                   .remove(QLatin1Char('-'))
                   .replace(QLatin1Char('x'), QChar(0x0445)));
    }
    if (codes->model()->rowCount() > 1)
        clickRow(codes, 1);
    ok &= save(&window, out, "search-similar.png");

    // Words instead of a code, then the customer's list built from what they found.
    search(&window, kCodeInput, kCodeSearchButton, QStringLiteral("колод пер"));
    if (codes->model()->rowCount() > 2)
        clickRow(codes, 2);
    ok &= save(&window, out, "search-words.png");
    for (int row : {1, 2, 3}) {
        if (row < codes->model()->rowCount()) {
            clickRow(codes, row);
            QTest::keyClick(codes, Qt::Key_Insert);
        }
    }
    if (auto* add = find(&window, kCodeCardLink)
                        ->parentWidget()
                        ->findChild<QWidget*>(QStringLiteral("AddToListButton")))
        QTest::mouseClick(add, Qt::LeftButton);
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
    settle();
    if (auto* list = window.findChild<QWidget*>(QStringLiteral("CustomerListForm"))) {
        auto* grid = list->findChild<QAbstractItemView*>(QStringLiteral("CustomerListGrid"));
        if (grid && grid->model()->rowCount() > 0) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(0, 5)).center());
            typeText(grid, QStringLiteral("на завтра, после 10:00"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        ok &= save(list, out, "customer-list.png");
    }
    return ok ? 0 : 1;
}
