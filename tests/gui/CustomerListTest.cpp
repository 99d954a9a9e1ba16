// The customer's list at the counter: products added from every place that shows one, the list's
// own window, and the file that keeps it for the user.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "DesignNames.h"
#include "MainWindowFixture.h"
#include "core/CustomerList.h"
#include "pages/widgets/ItemRoles.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

using namespace vexo;
using namespace vexo::test;
using namespace vexo::test::names;

namespace {

// The tests look up the list's window, grid, status link and add buttons by these object names, so
// each must match the name the program sets on that widget.
const char* const kListWindow = "CustomerListForm";
const char* const kListGrid = "CustomerListGrid";
const char* const kListLink = "CustomerListLink";
const char* const kAddButton = "AddToListButton";

// Runs pdftotext with "-" as the output, so the text comes back on standard output. It waits up to
// 30 s. If the process does not finish, the test fails, but whatever it printed is still returned,
// so the later contains checks show what was read.
QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(30000)) << "pdftotext (poppler-utils) did not run";
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Key by key, Cyrillic letters too, as the keyboard sends them: to `w`, then to whatever took the
// focus (a cell's editor opened by the first key).
void typeKeys(QWidget* w, const QString& text) {
    // Qt::Key values for letters are the upper-case Unicode code points, so 'п' is sent as the key
    // of 'П' while the event still carries the lower-case text. A space gives 0x20, which is
    // Qt::Key_Space, and ';' gives 0x3B, which is Qt::Key_Semicolon.
    for (const QChar c : text) {
        const auto key = Qt::Key(c.toUpper().unicode());
        // The focus is looked up again for every character. The first key opens the cell's editor
        // and moves the focus into it, so every later key must go to that editor, not to the grid.
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : w;
        QTest::sendKeyEvent(QTest::Press, to, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, to, key, QString(c), Qt::NoModifier);
    }
}

// If the file cannot be opened, a failure is recorded and an empty array comes back, so a
// following startsWith check fails instead of reading anything.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

class CustomerListTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The hook answers every save dialog with saveTo, so a test picks the output file by
        // assigning saveTo before pressing the save key or button.
        ui::setSaveFileHook([this](const QString&, const QString&) { return saveTo; });
    }
    void TearDown() override {
        // Both hooks are cleared so later tests get the real dialogs again. The save hook captures
        // this, which would dangle once the fixture is gone.
        ui::setSaveFileHook({});
        ui::MessageBox::clearHook();
        MainWindowTest::TearDown();
    }
    // "code xN [note]" per line, as the list holds them.
    QStringList listed() {
        // Builds one entry per line of the session's list, in list order. For example, VX-200 with
        // quantity 1 and the note "под заказ" gives "VX-200 x1 под заказ". An empty note adds
        // nothing, not even the space.
        QStringList out;
        for (const CustomerLine& l : session->customerList().lines())
            out << QStringLiteral("%1 x%2%3")
                       .arg(l.code)
                       .arg(l.quantity)
                       .arg(l.note.isEmpty() ? QString() : QLatin1Char(' ') + l.note);
        return out;
    }
    QString linkText() {
        // Strips every tag from the link's rich text, leaving the plain words the tests compare,
        // such as "Список клиента (2)".
        return find<QLabel>(kListLink)->text().remove(
            QRegularExpression(QStringLiteral("<[^>]*>")));
    }
    void openTab(int index) {
        auto* tabs = find<QTabWidget>(kSearchTabs);
        // Clicks the centre of the tab's rectangle on the tab bar instead of setting the index, so
        // the switch goes the way a user's click does.
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                          tabs->tabBar()->tabRect(index).center());
    }
    // The keys go to the window the user works in.
    static void activate(QWidget* w) {
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    }
    // Searches the brand's codes and makes the row of `code` current in the hit list.
    QAbstractItemView* codeHit(const QString& code) {
        // A previous step may have left the list's dialog active; without this, the search typing
        // would go there.
        activate(window.get());
        openTab(1);
        type(find<QLineEdit>(kCodeInput), QStringLiteral("VX"), true);
        settle();
        auto* list = find<QAbstractItemView>(kCodeList);
        // The wanted row is found by its column 0 text. A code missing from the hits gives -1 and
        // records a failure.
        const int row = columnTexts(list, 0).indexOf(code);
        EXPECT_GE(row, 0) << code.toStdString();
        clickRow(list, row);
        // The focus is set so that a following Insert, which the tests send to the returned view,
        // reaches the hit list.
        list->setFocus();
        return list;
    }
    QDialog* openList() {
        // Ctrl+L on the main window opens the list as its child dialog. The dialog is then waited
        // for until exposed and made active, so that later keys land in it. A null dialog is
        // returned as it is, and callers stop on it with ASSERT_NE.
        QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
        auto* w = child<QDialog>(window.get(), kListWindow);
        EXPECT_NE(w, nullptr);
        if (w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            activate(w);
        }
        return w;
    }

    QString saveTo;
};

TEST_F(CustomerListTest, EveryPlaceThatShowsAProductAddsItAndTheLinkCountsTheLines) {
    openWindow();
    EXPECT_EQ(linkText(), QStringLiteral("Список клиента"));

    // The code search's list: Insert; its card: the button.
    QAbstractItemView* hits = codeHit(QStringLiteral("VX-100"));
    // Insert in the hit list and then the card's button both add VX-100. This gives one line with
    // quantity 2, and the link counts lines, not pieces.
    QTest::keyClick(hits, Qt::Key_Insert);
    EXPECT_EQ(listed(), QStringList({QStringLiteral("VX-100 x1")}));
    auto* card = find(kCodeCardCode)->parentWidget();
    click(child<QPushButton>(card, kAddButton));
    EXPECT_EQ(listed(), QStringList({QStringLiteral("VX-100 x2")}));
    EXPECT_EQ(linkText(), QStringLiteral("Список клиента (1)"));

    // A configuration's products: Insert on the current row, and the context menu, which names
    // the key.
    openTab(0);
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    choose(find<QComboBox>(kModelList), QStringLiteral("Granta"));
    choose(find<QComboBox>(kVolumeList), QStringLiteral("1.6"));
    // The configuration row is picked by its column 3 text, not by its position in the grid.
    const int conf =
        columnTexts(find<QTableView>(kConfigurationGrid), 3).indexOf(QStringLiteral("1.6 8V"));
    doubleClickRow(find<QTableView>(kConfigurationGrid), conf);
    auto* products = find<QTreeWidget>(kConfigurationProductsGrid);
    // Expanding every branch makes the child rows visible, so visualItemRect gives them a
    // rectangle that can be clicked.
    products->expandAll();
    QTreeWidgetItem* vx200 = nullptr;
    QTreeWidgetItem* vx100 = nullptr;
    for (QTreeWidgetItemIterator it(products); *it; ++it) {
        // Items are matched by the id stored under IdRole in column 1, not by text or by their
        // place in the tree.
        if ((*it)->data(1, pages::IdRole).toInt() == 502)
            vx200 = *it;
        if ((*it)->data(1, pages::IdRole).toInt() == 501)
            vx100 = *it;
    }
    ASSERT_TRUE(vx200 && vx100);
    QTest::mouseClick(products->viewport(), Qt::LeftButton, {},
                      products->visualItemRect(vx200).center());
    products->setFocus();
    QTest::keyClick(products, Qt::Key_Insert);
    EXPECT_EQ(listed(), QStringList({QStringLiteral("VX-100 x2"), QStringLiteral("VX-200 x1")}));
    QStringList menuItems;
    // The timer fires once events are processed again while the menu is showing. It records each
    // action as "text|shortcut", makes the add action current, and Return triggers it. The
    // expected "…|Ins" entry checks that the menu names the key.
    QTimer::singleShot(0, [&menuItems] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            menuItems << a->text() + QLatin1Char('|') +
                             a->shortcut().toString(QKeySequence::NativeText);
            if (a->objectName() == QLatin1String("AddToListAction"))
                menu->setActiveAction(a);
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    rightClick(products->viewport(), products->visualItemRect(vx100).center());
    settle();
    EXPECT_TRUE(menuItems.contains(QStringLiteral("Добавить в список клиента|Ins")))
        << menuItems.join(QLatin1Char(',')).toStdString();
    // VX-100 is now x3: two additions from the code search and one from the menu. VX-200 stays a
    // separate line.
    EXPECT_EQ(listed(), QStringList({QStringLiteral("VX-100 x3"), QStringLiteral("VX-200 x1")}));

    // The product page: its button and Insert; a product without an application has no group.
    openProductByCode(QStringLiteral("VX-500"));
    // The button and then Insert on the details grid both add VX-500, which gives one line with
    // quantity 2.
    click(child<QPushButton>(find(kProductPage), kAddButton));
    activate(window.get());
    find(kProductDetailsGrid)->setFocus();
    QTest::keyClick(find(kProductDetailsGrid), Qt::Key_Insert);
    EXPECT_EQ(listed(), QStringList({QStringLiteral("VX-100 x3"), QStringLiteral("VX-200 x1"),
                                     QStringLiteral("VX-500 x2")}));
    const CustomerLine& last = session->customerList().lines().last();
    EXPECT_EQ(last.description, QStringLiteral("Без применения"));
    EXPECT_TRUE(last.group.isEmpty());
    EXPECT_EQ(session->customerList().lines().first().description,
              QStringLiteral("Колодки передние"));
    EXPECT_FALSE(session->customerList().lines().first().group.isEmpty());
    EXPECT_EQ(linkText(), QStringLiteral("Список клиента (3)"));

    // The link opens the list's window, which shows what was added.
    clickLink(find<QLabel>(kListLink));
    auto* w = child<QDialog>(window.get(), kListWindow);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(columnTexts(child<QTableView>(w, kListGrid), 1),
              QStringList(
                  {QStringLiteral("VX-100"), QStringLiteral("VX-200"), QStringLiteral("VX-500")}));
}

TEST_F(CustomerListTest, TheWindowEditsRemovesAndClearsAndTheListOutlivesARestart) {
    openWindow();
    QTest::keyClick(codeHit(QStringLiteral("VX-100")), Qt::Key_Insert);
    QTest::keyClick(codeHit(QStringLiteral("VX-200")), Qt::Key_Insert);
    QDialog* w = openList();
    ASSERT_NE(w, nullptr);
    auto* grid = child<QTableView>(w, kListGrid);
    EXPECT_FALSE(grid->accessibleName().isEmpty());

    // A quantity, typed over in its editor.
    clickRow(grid, 0, 4);
    QTest::keyClick(grid, Qt::Key_F2);
    auto* spin = child<QSpinBox>(grid, "CustomerListQuantityEditor");
    ASSERT_NE(spin, nullptr);
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, QStringLiteral("12"));
    QTest::keyClick(spin, Qt::Key_Return);
    settle();
    // A note, typed straight into its cell.
    clickRow(grid, 1, 5);
    typeKeys(grid, QStringLiteral("под заказ"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();  // the editor commits after the key
    EXPECT_EQ(listed(),
              QStringList({QStringLiteral("VX-100 x12"), QStringLiteral("VX-200 x1 под заказ")}));
    // Two lines, and the pieces add up to 12 + 1 = 13.
    EXPECT_EQ(child<QLabel>(w, "CustomerListTotals")->text(),
              QStringLiteral("Позиций: 2, всего штук: 13"));

    // Delete removes the current line; the list goes on from the next one.
    QTest::keyClick(codeHit(QStringLiteral("VXB-600")), Qt::Key_Insert);
    activate(w);
    // Row 1 is VX-200 at this point. Once it is deleted, the numbering in column 0 closes up to 1,
    // 2.
    clickRow(grid, 1, 1);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(listed(), QStringList({QStringLiteral("VX-100 x12"), QStringLiteral("VXB-600 x1")}));
    EXPECT_EQ(columnTexts(grid, 0), QStringList({QStringLiteral("1"), QStringLiteral("2")}));

    // Closed and started again, the same user finds the list as it was.
    w->close();
    // The window is made again for the same user, and the list must come back from the file that
    // keeps it.
    reopenWindow();
    EXPECT_EQ(listed(), QStringList({QStringLiteral("VX-100 x12"), QStringLiteral("VXB-600 x1")}));
    EXPECT_EQ(linkText(), QStringLiteral("Список клиента (2)"));
    w = openList();
    ASSERT_NE(w, nullptr);

    // Clearing asks first; No keeps every line.
    QStringList asked;
    QMessageBox::StandardButton answer = QMessageBox::No;
    // The hook records each question's text and returns whatever answer holds at that moment. The
    // first click therefore gets No and leaves both lines, and the second gets Yes and empties the
    // list.
    ui::MessageBox::setHook([&](const ui::MessageBox::Request& r) {
        asked << r.text;
        return answer;
    });
    click(child<QPushButton>(w, "CustomerListClear"));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(session->customerList().size(), 2);
    answer = QMessageBox::Yes;
    click(child<QPushButton>(w, "CustomerListClear"));
    EXPECT_EQ(session->customerList().size(), 0);
    EXPECT_EQ(linkText(), QStringLiteral("Список клиента"));
    EXPECT_FALSE(child<QPushButton>(w, "CustomerListPdf")->isEnabled());
    // Flushing writes the emptied list out at once, so reading the file directly sees no lines.
    session->customerList().flush();
    EXPECT_TRUE(CustomerList::readFile(session->customerList().file()).isEmpty());
}

TEST_F(CustomerListTest, ItPrintsAsPdfSavesSafeCsvAndCopiesForATill) {
    openWindow();
    // Two additions of VX-100 and one of VX-200 give 2 lines and 3 pieces, which the PDF's totals
    // line must show.
    QTest::keyClick(codeHit(QStringLiteral("VX-100")), Qt::Key_Insert);
    QTest::keyClick(codeHit(QStringLiteral("VX-100")), Qt::Key_Insert);
    QTest::keyClick(codeHit(QStringLiteral("VX-200")), Qt::Key_Insert);
    QDialog* w = openList();
    ASSERT_NE(w, nullptr);
    auto* grid = child<QTableView>(w, kListGrid);
    clickRow(grid, 1, 5);
    // The note starts with "=" and holds ";", the CSV separator, which the CSV checks below rely
    // on.
    typeKeys(grid, QStringLiteral("=1+2; срочно"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();  // the editor commits after the key

    saveTo = dir.file(QStringLiteral("list.pdf"));
    // Ctrl+Shift+S saves a PDF to saveTo, and its first bytes must be the PDF header.
    QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(bytesOf(saveTo).startsWith("%PDF"));
    const QString text = pdfText(saveTo);
    for (const QString& expected :
         {QStringLiteral("Список клиента от"), QStringLiteral("VX-100"),
          QStringLiteral("Колодки передние"), QStringLiteral("VX-200"),
          QStringLiteral("=1+2; срочно"), QStringLiteral("Позиций: 2, всего штук: 3")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n"
                                             << text.toStdString();

    saveTo = dir.file(QStringLiteral("list.csv"));
    click(child<QPushButton>(w, "CustomerListCsv"));
    const QByteArray bytes = bytesOf(saveTo);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));  // the mark spreadsheets read UTF-8 by
    const QStringList rows =
        QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], QStringLiteral("№;Артикул Vexo;Наименование;Группа;Количество;Примечание"));
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("1;VX-100;Колодки передние;")))
        << rows[1].toStdString();
    // Quantity 2 followed by an empty note field.
    EXPECT_TRUE(rows[1].endsWith(QStringLiteral(";2;"))) << rows[1].toStdString();
    // The note neither splits its row nor runs as a formula.
    EXPECT_TRUE(rows[2].endsWith(QStringLiteral(";1;\"'=1+2; срочно\""))) << rows[2].toStdString();

    // The clipboard is cleared first so that stale text cannot pass the check. In the expected
    // text, fields are tab-separated and a note is appended only to the line that has one.
    QApplication::clipboard()->clear();
    click(child<QPushButton>(w, "CustomerListCopy"));
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral(
                  "VX-100\tКолодки передние\t2 шт.\nVX-200\tКолодки задние\t1 шт.\t=1+2; срочно"));

    QString title;
    // The print dialog is modal. The callback records its title and rejects the dialog, so nothing
    // is printed and the key press returns.
    QTimer::singleShot(0, [&title] {
        QWidget* p = QApplication::activeModalWidget();
        ASSERT_NE(p, nullptr);
        title = p->windowTitle();
        static_cast<QDialog*>(p)->reject();
    });
    QTest::keyClick(w, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(title.startsWith(QStringLiteral("Печать: Список клиента от ")))
        << title.toStdString();
}

}  // namespace
