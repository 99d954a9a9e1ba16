// The product lines, the update results page with its start-up offer and status line, the copy
// menu and the image window, driven with the mouse and the keyboard on the real main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "DesignNames.h"
#include "MainWindowFixture.h"
#include "UpdateSite.h"
#include "app/MainWindow.h"
#include "pages/StatusLine.h"
#include "pages/widgets/CatalogueHtmlView.h"
#include "pages/widgets/ItemRoles.h"
#include "pages/widgets/PictureView.h"
#include "ui/MessageBox.h"
#include "ui/RichText.h"
#include "update/ui/UpdateWindow.h"

using namespace vexo;
using namespace vexo::test;
using namespace vexo::test::names;

namespace {

// Copies every product's id and name into the _m_products table, which the new-products list
// compares against. Each test deletes the rows of the products it wants listed as new, e.g.
// deleting 506 makes VXB-600 appear. Leaving the table whole gives an empty list, and leaving it
// out entirely produces the error box with "_m_products" in its text.
const QString kSnapshotAll = QStringLiteral(
    "CREATE TABLE _m_products (id INTEGER, name VARCHAR(50));"
    "insert into _m_products select id, name from products;");

// A catalogue update not yet seen (id 2) and a media update, so that the status line shows the
// date link.
const QString kUnseenUpdate = QStringLiteral(
    "insert into updates (id, entry_date, hash, type_id, ver_ts) values "
    "(2, '2026-02-01', 'b', 1, 1700049600);");

// Unlike the keyboard tests, SetUp opens no window here. Each test calls openWindow itself with
// the SQL its case needs, so every helper below assumes a window is already open.
class LinesAndUpdatesTest : public MainWindowTest {
protected:
    // Reads the updates.checked column of one update row through the fixture's scalar query. This
    // is how the tests tell whether the start-up question, or opening the list, marked that update
    // as seen (1) or left it alone (0).
    int checked(int id) {
        return scalar(QStringLiteral("select checked from updates where id = %1").arg(id)).toInt();
    }
    // Turns each grid row into one comparable string. A product row becomes "id text|second
    // column", e.g. "501 <a href=\"product\">VX-100</a>|передние". A group heading, which spans
    // the row, keeps only its own text, e.g. "<font size=12>Колодки</font>".
    QStringList gridRows() {
        auto* g = find<QTableWidget>(kNewProductsGrid);
        QStringList out;
        // A row that stands for a product starts with its id, which its link gives.
        for (int r = 0; r < g->rowCount(); ++r) {
            // A missing first item gives an empty string rather than a crash.
            QString line = g->item(r, 0) ? g->item(r, 0)->text() : QString();
            // Rows with no item or no IdRole value give 0, so headings get no id prefix.
            const int id = g->item(r, 0) ? g->item(r, 0)->data(pages::IdRole).toInt() : 0;
            if (id > 0)
                line.prepend(QString::number(id) + QLatin1Char(' '));
            // Heading rows span both columns. Their second column is skipped so no stray "|" is
            // added.
            if (g->columnSpan(r, 0) == 1 && g->item(r, 1))
                line += QLatin1Char('|') + g->item(r, 1)->text();
            out << line;
        }
        return out;
    }
    // The start-up offer of the new products has had its chance: its timer has run out.
    void waitForTheStartupOffer() {
        // Finds the offer's single-shot timer by its object name. The test fails at once if the
        // window has no such timer, instead of waiting for nothing.
        auto* offer = find<QTimer>(kNewProductsTimer);
        ASSERT_NE(offer, nullptr);
        // Waits up to 5 s for the timer to stop. The settle after it lets any question the timeout
        // raised reach the box recorder before the caller counts boxes.
        EXPECT_TRUE(QTest::qWaitFor([offer] { return !offer->isActive(); }, 5000));
        settle();
    }
    void openUpdateResultsFromTheStatusLine() {
        // Clicks the link that follows the text "Версия базы данных от ", which is the date link
        // (href "db_log") in the status line.
        clickLinkAfter(find<QLabel>(kStatusLine), QStringLiteral("Версия базы данных от "));
        settle();
    }
    // Runs `check` on the modal window that the next action opens, then lets it go.
    void whenModal(std::function<void(QWidget*)> check) {
        // The zero-delay timer is queued before the action that opens the window. It runs inside
        // that window's own event loop, so activeModalWidget is the new window. If none opened,
        // the failing ASSERT leaves only this lambda.
        QTimer::singleShot(0, [check] {
            QWidget* w = QApplication::activeModalWidget();
            ASSERT_NE(w, nullptr);
            check(w);
        });
    }
    // Opens the copy menu on a control with a right click and chooses "Копировать".
    QPoint copyFrom(QWidget* control, QPoint at) {
        QPoint menuAt;
        // Same pattern for the context menu. It fires once the popup's loop runs, records where
        // the menu opened, and Down then Return picks its first entry. menuAt is captured by
        // reference and filled before rightClick and settle return.
        QTimer::singleShot(0, [&menuAt] {
            QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            menuAt = menu->pos();
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        rightClick(control, at);
        settle();
        return menuAt;
    }
};

// Builds an 8×8 red PNG under lines/ in the catalogue folder. Group 20's long description refers
// to it by that relative path, while group 40 gets image 77, whose four bytes are not a picture.
TEST_F(LinesAndUpdatesTest, ProductLinesListAndDetails) {
    const QImage pic = [] {
        QImage i(8, 8, QImage::Format_RGB32);
        i.fill(Qt::red);
        return i;
    }();
    QDir(dir.path()).mkpath(QStringLiteral("lines"));
    ASSERT_TRUE(pic.save(dir.file(QStringLiteral("lines/red.png"))));
    openWindow(
        QStringLiteral("update prod_groups set description_long = '<p>t</p><img "
                       "src=\"lines/red.png\">' where id = 20;"
                       "insert into prod_groups values (40, 'Амортизаторы', 'А', 'd', '', '', 77);"
                       "insert into images values (77, x'00112233');"));  // does not decode
    click(find(kMenuProductLinesButton));
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kProductLinesPage));
    auto* grid = find<QTableWidget>(kProductLineGrid);
    // Listed by name; the group with an empty long name is left out.
    ASSERT_EQ(grid->rowCount(), 3);
    // Each name cell is rich text: a "line" link with the name at font size 14, two breaks, then
    // the description. Group 10's description keeps its <b> markup.
    EXPECT_EQ(
        grid->item(0, 1)->text(),
        QStringLiteral("<a href=\"line\"><font size=\"14\">Амортизаторы</font></a><br><br>d"));
    EXPECT_EQ(grid->item(0, 1)->data(pages::IdRole).toInt(), 40);
    EXPECT_EQ(
        grid->item(1, 1)->text(),
        QStringLiteral("<a href=\"line\"><font size=\"14\">Колодки</font></a><br><br><b>d</b>"));
    EXPECT_EQ(grid->item(1, 1)->data(pages::IdRole).toInt(), 10);
    // The row height is fixed at 149 px, whether or not the row has a picture.
    EXPECT_EQ(grid->rowHeight(0), 149);
    // An image row that does not decode leaves PictureRole unset rather than holding an empty
    // picture.
    EXPECT_FALSE(grid->item(0, 0)->data(pages::PictureRole).isValid());  // undecodable
    EXPECT_TRUE(grid->item(1, 0)->data(pages::PictureRole).isValid());

    // Row 2 is Фильтры, the last row in name order.
    clickLinkIn(grid, grid->model()->index(2, 1));  // Фильтры
    EXPECT_EQ(current(kProductLineSheets), QString::fromLatin1(kProductLineDetailsSheet));
    EXPECT_EQ(find<QLabel>(kProductLineName)->text(), QStringLiteral("Фильтры"));
    // The picture area hides when the group has none. The purpose label is likewise hidden here
    // even though it holds the text "p2".
    EXPECT_FALSE(find(kProductLinePicture)->isVisible());  // no picture
    EXPECT_FALSE(find(kProductLinePurpose)->isVisible());
    EXPECT_EQ(find<ui::RichTextLabel>(kProductLinePurpose)->text(), QStringLiteral("p2"));
    EXPECT_TRUE(find(kProductLineHtml)->hasFocus());
    // The long description with its <img> is loaded, so its plain text begins with the paragraph's
    // "t".
    EXPECT_TRUE(find<QTextBrowser>(kProductLineHtml)->toPlainText().startsWith(QLatin1Char('t')));
    clickLink(find<QLabel>(kBackToProductLinesLink));
    EXPECT_EQ(current(kProductLineSheets), QString::fromLatin1(kProductLineListSheet));
    clickLinkIn(grid, grid->model()->index(1, 1));  // Колодки
    // Колодки has a picture, so the same detail sheet now shows it.
    EXPECT_TRUE(find(kProductLinePicture)->isVisible());
    // Backspace follows the back link too, even from the description that has the focus.
    QTest::keyClick(find(kProductLineHtml), Qt::Key_Backspace);
    EXPECT_EQ(current(kProductLineSheets), QString::fromLatin1(kProductLineListSheet));
}

// allowedFile returns a local path only for a regular file inside the base folder that is no
// larger than kMaxResourceBytes, and an empty string otherwise. The cases cover dot segments that
// climb out, a symlink to a file outside, a file one byte over the limit, a directory, a missing
// file, absolute paths, file URLs with or without a host, and http.
TEST(CatalogueHtml, LoadsOnlyRegularFilesBelowItsFolderUpToALimit) {
    TempDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("base/lines"));
    writeFile(dir.file(QStringLiteral("base/lines/a.png")), QByteArrayLiteral("png"));
    writeFile(dir.file(QStringLiteral("outside.png")), QByteArrayLiteral("secret"));
    writeFile(dir.file(QStringLiteral("base/big.png")),
              QByteArray(pages::CatalogueHtmlView::kMaxResourceBytes + 1, 'x'));
    // On Unix this makes base/link.png a symlink to outside.png, so the link case tests that the
    // target's real place counts, not the link's name.
    QFile::link(dir.file(QStringLiteral("outside.png")), dir.file(QStringLiteral("base/link.png")));
    // The base is canonical because the accepted path returned below is compared with a path built
    // from it.
    const QString base = QDir(dir.file(QStringLiteral("base"))).canonicalPath();
    struct Case {
        const char* reference;
        bool loads;
    };
    for (const Case& c :
         {Case{"lines/a.png", true}, Case{"./lines/a.png", true}, Case{"../outside.png", false},
          Case{"lines/../../outside.png", false}, Case{"link.png", false}, Case{"big.png", false},
          Case{"lines", false}, Case{"missing.png", false}, Case{"/dev/zero", false},
          Case{"file:///dev/zero", false}, Case{"http://127.0.0.1:9/x.png", false},
          Case{"file://host/lines/a.png", false}}) {
        EXPECT_EQ(
            !pages::CatalogueHtmlView::allowedFile(base, QUrl(QString::fromLatin1(c.reference)))
                 .isEmpty(),
            c.loads)
            << c.reference;
    }
    // A plain absolute path inside the base, given as a URL without a scheme, is accepted. It
    // comes back joined to the canonical base.
    EXPECT_EQ(pages::CatalogueHtmlView::allowedFile(
                  base, QUrl(dir.file(QStringLiteral("base/lines/a.png")))),
              QDir(base).filePath(QStringLiteral("lines/a.png")));
}

TEST_F(LinesAndUpdatesTest, StatusLineShowsTheLatestDataDate) {
    // The proxy link ends every status text and is also the whole text when there are no updates.
    const QString proxy = QStringLiteral(
        "<a href=\"proxy_settings\"><font color=\"#FFFFFF\"><u>Настройка proxy</u></font></a>");
    // Three updates: type 1, type 3 with a later ver_ts, and type 2 with the latest. The shown
    // date 15.03.2024 is the type-3 row's, taken from ver_ts rather than the 2026 entry dates; the
    // type-2 row is left out.
    openWindow(
        QStringLiteral("insert into updates (entry_date, hash, type_id, ver_ts) values "
                       "('2026-01-01 10:00:00', 'a', 1, 1700049600);"
                       "insert into updates (entry_date, hash, type_id, ver_ts) values "
                       "('2026-01-02 10:00:00', 'b', 3, 1710504000);"
                       "insert into updates (entry_date, hash, type_id, ver_ts) values "
                       "('2026-01-03 10:00:00', 'c', 2, 1720000000);"));
    // The newer media update's date; the application update is not data.
    auto* status = find<pages::StatusLine>(kStatusLine);
    EXPECT_EQ(
        status->statusText(),
        QStringLiteral("Версия базы данных от <a href=\"db_log\"><font color=\"#FFFFFF\"><i><u>") +
            QStringLiteral("15.03.2024") + QStringLiteral("</u></i></font></a>  |  ") + proxy);
    // Two blanks on each side of the bar, as designed: rich text alone would fold them to one.
    const QFontMetrics fm(status->font());
    // The label must be at least as wide as the plain text with two blanks on each side of the
    // bar. Otherwise the rich-text folding of blanks would let it shrink.
    EXPECT_GE(status->sizeHint().width(),
              fm.horizontalAdvance(
                  QStringLiteral("Версия базы данных от 15.03.2024  |  Настройка proxy")));
}

// An update run records what it took: the status line shows the new date at once, while the
// update window still shows its report, not at the next start.
TEST_F(LinesAndUpdatesTest, TheStatusLinesDateFollowsAnUpdateAtOnce) {
    openWindow();
    // The scripted server answers the application check and publishes the test's own catalogue
    // file with the timestamp noted beside it. The update run therefore ends with that date
    // recorded.
    auto server = std::make_shared<itest::ScriptedServer>();
    server->putApplicationCheck();
    server->publish(catalogueFile(), 1718000000);  // 10.06.2024
    // The hook is static, so it is cleared once the click returns. This keeps later tests from
    // getting this transport, the zero pause, the empty system proxy and the fixed local version.
    app::MainWindow::setUpdateEnvironmentHook([server](update::UpdateEnvironment& env) {
        env.transport = [server] { return server->transport(); };
        env.pauseMs = 0;
        env.systemProxy = [] { return QString(); };
        env.localVersion = [] { return QStringLiteral("1.0.0.44"); };
    });
    // Any question that offers Yes is answered Yes, so the run goes through. Every other box is
    // just acknowledged.
    ui::MessageBox::setHook([](const ui::MessageBox::Request& r) {
        return r.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    auto* status = find<pages::StatusLine>(kStatusLine);
    ASSERT_FALSE(status->statusText().contains(QStringLiteral("10.06.2024")));
    QString whileOpen;
    // Polls every 20 ms while the modal update window runs. Once that window reports its run
    // finished, the status text is taken while the window is still open, and closing it lets the
    // menu click return.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* w = qobject_cast<update::UpdateWindow*>(QApplication::activeModalWidget());
        if (!w || !w->runFinished())
            return;
        whileOpen = status->statusText();
        watch.stop();
        w->close();
    });
    watch.start();
    click(find(kMenuUpdateButton));
    app::MainWindow::setUpdateEnvironmentHook({});
    EXPECT_TRUE(whileOpen.contains(QStringLiteral("Версия базы данных от")))
        << whileOpen.toStdString();
    EXPECT_TRUE(whileOpen.contains(QStringLiteral("10.06.2024"))) << whileOpen.toStdString();
}

TEST_F(LinesAndUpdatesTest, StatusLineWithoutUpdatesShowsOnlyTheProxyLink) {
    openWindow();
    EXPECT_EQ(find<pages::StatusLine>(kStatusLine)->statusText(),
              QStringLiteral("<a href=\"proxy_settings\"><font color=\"#FFFFFF\"><u>Настройка "
                             "proxy</u></font></a>"));
}

// BoxRecorder answers every box with No. The false passed to openWindow and reopenWindow keeps the
// catalogue unwritten in this case, so the update stays unchecked.
TEST_F(LinesAndUpdatesTest, ReadOnlyCatalogueListsNewProductsAndAsksOnlyOnce) {
    BoxRecorder rec(QMessageBox::No);
    openWindow(
        kSnapshotAll + QStringLiteral("delete from _m_products where id = 506;") + kUnseenUpdate,
        false);
    // Waits up to 5 s for the single start-up question.
    QTRY_COMPARE_WITH_TIMEOUT(rec.boxes.size(), 1u, 5000);
    EXPECT_EQ(rec.boxes[0].caption, QStringLiteral("База данных обновлена"));
    EXPECT_EQ(checked(2), 0);  // the catalogue is not written
    // The list reads without writing: no "SQL Error", the new product listed.
    openUpdateResultsFromTheStatusLine();
    EXPECT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kUpdateResultsPage));
    EXPECT_TRUE(gridRows().contains(QStringLiteral("506 <a href=\"product\">VXB-600</a>|салон")));
    // The answer No was remembered for the user: the next start asks nothing.
    reopenWindow(false);
    waitForTheStartupOffer();
    EXPECT_EQ(rec.boxes.size(), 1u);
}

// The renamed product 506 has a code much longer than the usual ones. Column 0 must be at least
// that code's text width.
TEST_F(LinesAndUpdatesTest, UpdateResultsShowWholeCodesAndDoNotScrollSideways) {
    BoxRecorder rec(QMessageBox::No);
    openWindow(kSnapshotAll +
               QStringLiteral("update products set name = 'VX 2125-1606558-LONG-CODE' where id = "
                              "506; delete from _m_products where id = 506;") +
               kUnseenUpdate);
    openUpdateResultsFromTheStatusLine();
    auto* grid = find<QTableWidget>(kNewProductsGrid);
    const QFontMetrics fm(grid->font());
    EXPECT_GE(grid->columnWidth(0),
              fm.horizontalAdvance(QStringLiteral("VX 2125-1606558-LONG-CODE")));
    grid->setFocus();
    // Ctrl+End moves to the last cell, yet the horizontal scroll bar stays at 0: the grid fits its
    // width and never scrolls sideways.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
}

TEST_F(LinesAndUpdatesTest, StartupQuestionOnlyForAnUnseenCatalogueUpdateAndNoMarksIt) {
    BoxRecorder rec(QMessageBox::No);
    // Update 1 is a catalogue update already checked, update 2 an unseen catalogue update, and
    // update 3 an unchecked type-3 update. Only update 2 brings the question, and answering No
    // still marks it checked while the search page stays.
    openWindow(kSnapshotAll +
               QStringLiteral("insert into updates (id, entry_date, hash, type_id, "
                              "ver_ts, checked) values (1, '2026-01-01', 'a', 1, "
                              "1, 1);") +
               kUnseenUpdate +
               QStringLiteral("insert into updates (id, entry_date, hash, type_id, ver_ts) values "
                              "(3, '2026-03-01', 'c', 3, 3);"));
    QTRY_COMPARE_WITH_TIMEOUT(rec.boxes.size(), 1u, 5000);
    EXPECT_EQ(rec.boxes[0].caption, QStringLiteral("База данных обновлена"));
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("Показать список новых продуктов?"));
    EXPECT_EQ(checked(2), 1);
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kSearchPage));
    // Seen: the next start asks nothing.
    reopenWindow();
    waitForTheStartupOffer();
    EXPECT_EQ(rec.boxes.size(), 1u);
}

// Products 501 and 506 are removed from the snapshot, so both are new. Yes opens the results page
// and marks update 2 checked.
TEST_F(LinesAndUpdatesTest, YesShowsTheListWhichMarksTheUpdateSeen) {
    BoxRecorder rec(QMessageBox::Yes);
    openWindow(kSnapshotAll + QStringLiteral("delete from _m_products where id in (501, 506);") +
               kUnseenUpdate);
    QTRY_COMPARE_WITH_TIMEOUT(current(kMainPages), QString::fromLatin1(kUpdateResultsPage), 5000);
    EXPECT_EQ(checked(2), 1);
    EXPECT_EQ(find<QLabel>(kUpdateResultsTitle)->text(),
              QStringLiteral("Новинки VEXO от 15.11.2023"));
    // 501 has two notes in group 10; 506 is in groups 20 and 30 (same name). The order of the
    // two rows of 501 is the database's (the query orders by group and code only).
    QStringList rows = gridRows();
    ASSERT_EQ(rows.size(), 7);
    // Only the two 501 rows have no fixed order between them, so just those two (rows 1 and 2) are
    // sorted before comparing.
    std::sort(rows.begin() + 1, rows.begin() + 3);
    EXPECT_EQ(rows, QStringList({
                        QStringLiteral("<font size=12>Колодки</font>"),
                        QStringLiteral("501 <a href=\"product\">VX-100</a>|"),
                        QStringLiteral("501 <a href=\"product\">VX-100</a>|передние"),
                        QStringLiteral("<font size=12>Фильтры</font>"),
                        QStringLiteral("506 <a href=\"product\">VXB-600</a>|вариант"),
                        QStringLiteral("<font size=12>Фильтры</font>"),
                        QStringLiteral("506 <a href=\"product\">VXB-600</a>|салон"),
                    }));
    EXPECT_FALSE(find(kNoNewProductsNotice)->isVisible());
    // The product page from the list links back to the list.
    auto* grid = find<QTableWidget>(kNewProductsGrid);
    // Row 4 is the first VXB-600 row ("вариант"), and its first-column link opens that product.
    clickLinkIn(grid, grid->model()->index(4, 0));
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kProductPage));
    EXPECT_EQ(find<QLabel>(kProductTitle)->text(), QStringLiteral("VXB-600 Фильтр салона"));
    EXPECT_TRUE(find(kProductBackToUpdatesLink)->isVisible());
    EXPECT_FALSE(find(kProductBackToSearchLink)->isVisible());
    clickLink(find<QLabel>(kProductBackToUpdatesLink));
    settle();
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kUpdateResultsPage));
    // Coming back keeps all seven rows.
    EXPECT_EQ(gridRows().size(), 7);
    // The same with the keyboard: Enter on a product row, Backspace back to the list.
    clickRow(grid, 1);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(find<QLabel>(kProductTitle)->text(), QStringLiteral("VX-100 Колодки передние"));
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kUpdateResultsPage));
}

// After Yes the keyboard is on the list: Down takes its first product (not its group's heading),
// and Enter opens it.
TEST_F(LinesAndUpdatesTest, AfterYesDownAndEnterOpenTheFirstNewProduct) {
    BoxRecorder rec(QMessageBox::Yes);
    openWindow(kSnapshotAll + QStringLiteral("delete from _m_products where id in (501, 506);") +
               kUnseenUpdate);
    QTRY_COMPARE_WITH_TIMEOUT(current(kMainPages), QString::fromLatin1(kUpdateResultsPage), 5000);
    // The new products are neither section of the menu.
    EXPECT_FALSE(find<QPushButton>(kMenuSearchButton)->isChecked());
    EXPECT_FALSE(find<QPushButton>(kMenuProductLinesButton)->isChecked());
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    ASSERT_EQ(focused->objectName(), QString::fromLatin1(kNewProductsGrid));
    // End takes the last row, Home the first.
    auto* grid = static_cast<QTableWidget*>(focused);
    QTest::keyClick(focused, Qt::Key_End);
    EXPECT_EQ(grid->currentRow(), grid->rowCount() - 1);
    // Home goes to row 0, which is a group heading, so one Down reaches the first product, VX-100.
    QTest::keyClick(focused, Qt::Key_Home);
    EXPECT_EQ(grid->currentRow(), 0);
    QTest::keyClick(focused, Qt::Key_Down);
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kProductPage));
    EXPECT_EQ(find<QLabel>(kProductTitle)->text(), QStringLiteral("VX-100 Колодки передние"));
}

TEST_F(LinesAndUpdatesTest, TheListIsKeptWithItsPlaceWhileTheUpdateIsTheSame) {
    // 40 new products, more than the grid shows at once.
    BoxRecorder rec(QMessageBox::Yes);
    // Products 601–640, coded VN-001 to VN-040, are all tied to group 10 and none is in the
    // snapshot. The result is 41 rows: one heading and 40 products.
    openWindow(
        kSnapshotAll +
        QStringLiteral(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 40)"
            " insert into products select 600 + i, printf('VN-%03d', i), '', '', 'новый', NULL,"
            " NULL, NULL, NULL from n;"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 40)"
            " insert into prod_conf_group select 200 + i, 600 + i, 10, 1001, '' from n;") +
        kUnseenUpdate);
    QTRY_COMPARE_WITH_TIMEOUT(current(kMainPages), QString::fromLatin1(kUpdateResultsPage), 5000);
    auto* grid = find<QTableWidget>(kNewProductsGrid);
    ASSERT_EQ(grid->rowCount(), 41);
    // The click lands in column 1, beside the code's link, so it selects the row without opening
    // the product.
    clickRow(grid, 1, 1);  // beside the code's link
    QTest::keyClick(grid, Qt::Key_PageDown);
    QTest::keyClick(grid, Qt::Key_PageDown);
    const int row = grid->currentRow();
    const int scrolled = grid->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // The cell holds the link markup, so the check below looks for the title's first word, the
    // code, inside it.
    const QString code = grid->item(row, 0)->text();
    QTableWidgetItem* const first = grid->item(0, 0);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_EQ(current(kMainPages), QString::fromLatin1(kProductPage));
    EXPECT_TRUE(code.contains(find<QLabel>(kProductTitle)->text().section(QLatin1Char(' '), 0, 0)));
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    settle();
    ASSERT_EQ(current(kMainPages), QString::fromLatin1(kUpdateResultsPage));
    // Getting the very same item pointer back shows the list was not rebuilt on return, which is
    // why the current row and the scroll position survive.
    EXPECT_EQ(grid->item(0, 0), first);  // not built again
    EXPECT_EQ(grid->currentRow(), row);
    EXPECT_EQ(grid->verticalScrollBar()->value(), scrolled);
}

// With the snapshot whole, nothing is new: the notice replaces the grid, and the title still
// carries the update's date.
TEST_F(LinesAndUpdatesTest, EmptyListShowsTheNotice) {
    BoxRecorder rec(QMessageBox::No);
    openWindow(kSnapshotAll + kUnseenUpdate);
    openUpdateResultsFromTheStatusLine();
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kUpdateResultsPage));
    EXPECT_TRUE(find(kNoNewProductsNotice)->isVisible());
    EXPECT_FALSE(find(kNewProductsGrid)->isVisible());
    EXPECT_EQ(find<QLabel>(kUpdateResultsTitle)->text(),
              QStringLiteral("Новинки VEXO от 15.11.2023"));
}

// Without the snapshot table, the query fails with the standard error box, which is the last box
// recorded. The page had already been shown, update 2 marked checked and the title set before the
// failure, and all three stay.
TEST_F(LinesAndUpdatesTest, MissingSnapshotReachesTheStandardBox) {
    BoxRecorder rec;
    openWindow(kUnseenUpdate);
    openUpdateResultsFromTheStatusLine();
    // The start-up question may come first; the error box is the last.
    ASSERT_FALSE(rec.boxes.empty());
    EXPECT_EQ(rec.boxes.back().caption, QStringLiteral("Каталог VEXO"));
    EXPECT_TRUE(rec.boxes.back().text.contains(QStringLiteral("_m_products")));
    // The page stays as far as it was filled: shown, marked and titled.
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kUpdateResultsPage));
    EXPECT_EQ(checked(2), 1);
    EXPECT_EQ(find<QLabel>(kUpdateResultsTitle)->text(),
              QStringLiteral("Новинки VEXO от 15.11.2023"));
}

TEST_F(LinesAndUpdatesTest, CopyMenuCopiesWholeGridAndTheShownPictureAtThePointer) {
    openWindow();
    openProductByCode(QStringLiteral("VX-100"));
    auto* grid = find<QTableView>(kProductApplicabilityGrid);
    // The right click is on the centre of cell (1, 2) of the viewport, not of the table, so the
    // expected menu position is that point mapped to global coordinates.
    const QPoint at = grid->visualRect(grid->model()->index(1, 2)).center();
    const QPoint menuAt = copyFrom(grid->viewport(), at);
    // The menu opens at the pointer, not shifted by the header.
    EXPECT_LE((menuAt - grid->viewport()->mapToGlobal(at)).manhattanLength(), 2);
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    // The copy takes the header and both rows, joined by newlines with tabs between cells,
    // whatever cell was clicked.
    ASSERT_EQ(lines.size(), 3);  // header and both rows, not only the clicked one
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Марка\tМодель")));

    // Thumbnail 2 is shown in the large view, and copying there puts only the image, 50 px wide,
    // on the clipboard, with no text.
    click(find(kProductThumbnail2));
    auto* big = find(kProductPicture);
    copyFrom(big, big->rect().center());
    EXPECT_EQ(QApplication::clipboard()->image().width(), 50);  // the second fixture picture
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());

    auto* title = find(kProductTitle);
    copyFrom(title, QPoint(5, title->height() / 2));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("VX-100 Колодки передние"));
    // The chosen-configuration grid keeps Qt's default context-menu policy rather than the copy
    // menu.
    EXPECT_EQ(find(kChosenConfigurationGrid)->contextMenuPolicy(), Qt::DefaultContextMenu);
}

TEST_F(LinesAndUpdatesTest, DetailsGridCopiesWithTheClipboardKeys) {
    openWindow();
    openProductByCode(QStringLiteral("VX-100"));
    auto* details = find<QTableWidget>(kProductDetailsGrid);
    QApplication::clipboard()->clear();
    // Selecting column 1 of the first row makes Ctrl+C copy just that value, not the row.
    clickRow(details, 0, 1);
    QTest::keyClick(details, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("250 x 60 мм"));
}

TEST_F(LinesAndUpdatesTest, ImageWindowClosesOnEscapeAndKeepsItsMinimum) {
    openWindow();
    openProductByCode(QStringLiteral("VX-100"));
    click(find(kProductThumbnail3));
    QSize size, minimum, shown;
    QString caption;
    bool closed = false;
    // Queued before the click on the large picture, this runs inside the image window's modal
    // loop. It records the opening size, title and picture, tries to shrink the window to 100×100,
    // which the minimum turns into 300×300, and closes it with Escape.
    whenModal([&](QWidget* w) {
        size = w->size();
        caption = w->windowTitle();
        shown = child<pages::PictureView>(w, kImageWindowPicture)->image().size();
        w->resize(100, 100);
        minimum = w->size();
        QTest::keyClick(w, Qt::Key_Escape);
        closed = !w->isVisible();
    });
    click(find(kProductPicture));
    EXPECT_TRUE(closed);
    EXPECT_EQ(size, QSize(800, 600));
    EXPECT_EQ(minimum, QSize(300, 300));
    EXPECT_EQ(caption, QStringLiteral("Изображение: VX-100 Колодки передние"));
    // The image window gets the same picture the large view showed after thumbnail 3 was clicked,
    // at 60×30.
    EXPECT_EQ(shown, QSize(60, 30));  // the picture the large view showed
}

}  // namespace
