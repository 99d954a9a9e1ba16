// The keyboard alone: where the focus starts, where it goes with each page, and what the first
// keys there do.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "DesignNames.h"
#include "GuiSupport.h"
#include "MainWindowFixture.h"
#include "ui/FileDialog.h"

using namespace vexo;
using namespace vexo::test;
using namespace vexo::test::names;

namespace {

class KeyboardTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        openWindow();
    }
    // The rows selected, by number.
    static QList<int> selectedRows(QAbstractItemView* view) {
        QList<int> rows;
        for (const QModelIndex& i : view->selectionModel()->selectedRows())
            rows << i.row();
        return rows;
    }
};

TEST_F(KeyboardTest, TheFocusStartsInTheMakeList) {
    EXPECT_EQ(focusedName(), QString::fromLatin1(kMakeList));
}

// A page opened from the menu by the keyboard takes the focus: the arrows and Enter act on the
// page, not along the menu (where Enter would run "ЗАГРУЗКА ОБНОВЛЕНИЙ").
TEST_F(KeyboardTest, AMenuPageTakesTheKeyboard) {
    tabTo(find(kMenuProductLinesButton));
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_EQ(current(kMainPages), QString::fromLatin1(kProductLinesPage));
    ASSERT_EQ(focusedName(), QString::fromLatin1(kProductLineGrid));
    QTest::keyClick(focused(), Qt::Key_Down);
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(current(kProductLineSheets), QString::fromLatin1(kProductLineDetailsSheet));
    // Back to the search the same way: the make list again.
    tabTo(find(kMenuSearchButton));
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_EQ(current(kMainPages), QString::fromLatin1(kSearchPage));
    EXPECT_EQ(focusedName(), QString::fromLatin1(kMakeList));
}

// A grid the focus comes to shows it in its frame and no row is taken; the first Down takes the
// first row, the next goes on. So after a make chosen with Enter, and after a Tab into it.
TEST_F(KeyboardTest, TheFirstDownInAGridTakesItsFirstRow) {
    auto* makes = find<QComboBox>(kMakeList);
    auto* grid = find<QTableView>(kConfigurationGrid);
    ASSERT_TRUE(makes->hasFocus());
    QTest::keyClicks(makes, QStringLiteral("L"));
    QTest::keyClick(makes, Qt::Key_Return);
    ASSERT_EQ(makes->currentText(), QStringLiteral("Lada"));
    ASSERT_GT(grid->model()->rowCount(), 2);
    ASSERT_TRUE(grid->hasFocus());
    EXPECT_TRUE(grid->styleSheet().contains(QStringLiteral("QTableView:focus")));
    EXPECT_TRUE(selectedRows(grid).isEmpty());
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(selectedRows(grid), QList<int>{0});
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(selectedRows(grid), QList<int>{1});

    // Out and back in with Tab: the row taken stays; a new listing starts again.
    makes->setFocus();
    tabTo(grid);
    EXPECT_EQ(selectedRows(grid), QList<int>{1});
    QTest::keyClick(makes, Qt::Key_Return);  // Lada listed anew
    tabTo(grid);
    EXPECT_TRUE(selectedRows(grid).isEmpty());
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(selectedRows(grid), QList<int>{0});
}

// Enter or "Искать" on a code that only one product has opens its page; the list behind it holds
// the hit. Two hits stay in the list.
TEST_F(KeyboardTest, ASearchWithOneHitOpensItsProduct) {
    QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier);
    auto* input = find<QLineEdit>(kCodeInput);
    ASSERT_TRUE(input->hasFocus());
    QTest::keyClicks(input, QStringLiteral("VX-200"));
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_EQ(current(kMainPages), QString::fromLatin1(kProductPage));
    EXPECT_EQ(find<QLabel>(kProductTitle)->text(), QStringLiteral("VX-200 Колодки задние"));
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    ASSERT_EQ(current(kMainPages), QString::fromLatin1(kSearchPage));
    EXPECT_EQ(columnTexts(find<QAbstractItemView>(kCodeList), 0),
              QStringList{QStringLiteral("VX-200")});

    type(input, QStringLiteral("vx-5"));
    QTest::mouseClick(find<QPushButton>(kCodeSearchButton), Qt::LeftButton);
    ASSERT_EQ(current(kMainPages), QString::fromLatin1(kProductPage));
    EXPECT_TRUE(find<QLabel>(kProductTitle)->text().startsWith(QStringLiteral("VX-500 ")));
    clickLink(find<QLabel>(kProductBackToSearchLink));

    type(input, QStringLiteral("VX-"), true);
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kSearchPage));
    EXPECT_GT(find<QAbstractItemView>(kCodeList)->model()->rowCount(), 1);
}

// A product just opened takes the keyboard in its applicability: Ctrl+E saves it without a
// click first.
TEST_F(KeyboardTest, CtrlESavesTheTableOfAProductJustOpened) {
    const QString saveTo = dir.file(QStringLiteral("applicability.csv"));
    QString proposed;
    ui::setSaveFileHook([&](const QString&, const QString& path) {
        proposed = QFileInfo(path).fileName();
        return saveTo;
    });
    openProductByCode(QStringLiteral("VX-100"));
    QTest::keyClick(focused(), Qt::Key_E, Qt::ControlModifier);
    ui::setSaveFileHook({});
    QFile saved(saveTo);
    EXPECT_EQ(proposed, QStringLiteral("Применимость VX-100.csv"));  // named after what it holds
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(saved.readAll()).contains(QStringLiteral("Granta")));
}

// "Недавние автомобили" looks different when it has the focus.
TEST_F(KeyboardTest, TheRecentVehiclesButtonShowsItsFocus) {
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));  // one vehicle to offer
    auto* button = find<QToolButton>(kRecentVehiclesButton);
    ASSERT_TRUE(QTest::qWaitFor([button] { return button->isVisible(); }, 2000));
    find(kMakeList)->setFocus();
    settle();
    const QImage before = button->grab().toImage();
    tabTo(button);
    settle();
    EXPECT_NE(button->grab().toImage(), before);
}

}  // namespace
