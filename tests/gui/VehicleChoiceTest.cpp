// How a vehicle is chosen and remembered: a choice is a click or Enter on an item, or the item a
// list is left on after browsing it with the keys or the wheel; browsing alone remembers nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "DesignNames.h"
#include "MainWindowFixture.h"
#include "core/UserState.h"

using namespace vexo;
using namespace vexo::test;
using namespace vexo::test::names;

namespace {

class VehicleChoiceTest : public MainWindowTest {
protected:
    // A fresh reader of the file on each call shows what is on disk, not what the session holds in
    // memory.
    UserState state() {
        return UserState(dir.file(QStringLiteral("home/config/VexoCatalog/state.ini")));
    }
    // What the file holds once the session has written what it was told.
    QStringList remembered() {
        // Flushed first, or the file could lack what the session was told.
        session->userState().flush();
        return state().recent(QStringLiteral("Vehicles"));
    }
    // One notch of the mouse wheel over a closed list, towards its end.
    void wheelDown(QWidget* w) {
        // The centre of the list, and a vertical delta of -120, one notch towards the end,
        // delivered synchronously.
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }
};

// Three notches down from the first make land on Lada. Nothing is remembered until Tab leaves the
// list on it.
TEST_F(VehicleChoiceTest, TheWheelOnlyBrowsesAndTheVehicleLeftOnCounts) {
    openWindow();
    auto* make = find<QComboBox>(kMakeList);
    make->setFocus();
    for (int notch = 0; notch < 3; ++notch)
        wheelDown(make);
    settle();
    EXPECT_EQ(make->currentText(), QStringLiteral("Lada"));
    EXPECT_EQ(QApplication::focusWidget(), make);  // still browsing: the focus stays
    EXPECT_TRUE(remembered().isEmpty());
    QTest::keyClick(make, Qt::Key_Tab);
    EXPECT_EQ(remembered(), QStringList(QStringLiteral("Lada")));
}

TEST_F(VehicleChoiceTest, AVehicleChosenByKeyboardIsRememberedOnce) {
    openWindow();
    auto* make = find<QComboBox>(kMakeList);
    make->setFocus();
    // Typing the first letters selects Lada; Tab then moves on to the model list.
    QTest::keyClicks(make, QStringLiteral("La"));
    QTest::keyClick(make, Qt::Key_Tab);
    auto* model = find<QComboBox>(kModelList);
    ASSERT_EQ(QApplication::focusWidget(), model);
    QTest::keyClick(model, Qt::Key_Down);  // Granta
    QTest::keyClick(model, Qt::Key_Tab);
    auto* volume = find<QComboBox>(kVolumeList);
    ASSERT_EQ(QApplication::focusWidget(), volume);
    QTest::keyClick(volume, Qt::Key_Down);  // 1.6
    QTest::keyClick(volume, Qt::Key_Tab);
    // One history entry for the whole vehicle, make, model and volume joined by tabs.
    EXPECT_EQ(remembered(), QStringList(QStringLiteral("Lada\tGranta\t1.6")));
    EXPECT_EQ(find<QTableView>(kConfigurationGrid)->model()->rowCount(), 2);
}

TEST_F(VehicleChoiceTest, ChoosingAgainFromAFullHistoryKeepsEveryOtherVehicle) {
    QStringList history;
    // A full history of ten, with the Granta as the sixth entry.
    for (int k = 1; k <= 10; ++k)
        history << (k == 6 ? QStringLiteral("Lada\tGranta\t1.6")
                           : QStringLiteral("Make %1").arg(k));
    openWindow();
    state().setRecent(QStringLiteral("Vehicles"), history);
    reopenWindow();
    // Queued before the click, so it runs once the popup is open. It closes the menu when the
    // entry is missing, so the test does not hang on it.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            if (a->text() == QStringLiteral("Lada - Granta - 1.6")) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        }
        menu->close();
    });
    click(find<QToolButton>(kRecentVehiclesButton));
    settle();
    QStringList expected = history;
    // The sixth entry, index 5, moves to the front; the other nine keep their order and none drops
    // out.
    expected.move(5, 0);
    EXPECT_EQ(remembered(), expected);
    EXPECT_EQ(find<QTableView>(kConfigurationGrid)->model()->rowCount(), 2);
}

TEST_F(VehicleChoiceTest, ANewListStartsAtItsTop) {
    // Enough configurations of one engine to scroll.
    openWindow(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 40) "
        "insert into conf_details select 3000 + i, 111, 'M' || i, '1.6 ' || i, 90, 66, '', 0, 0 "
        "from n;"));
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    auto* grid = find<QTableView>(kConfigurationGrid);
    ASSERT_GT(grid->model()->rowCount(), 40);
    // The click gives the grid focus, so Ctrl+End scrolls it to its last row.
    clickRow(grid, 0);
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    ASSERT_GT(grid->verticalScrollBar()->value(), 0);
    // Choosing another model fills the grid anew, which scrolls it back to the top.
    choose(find<QComboBox>(kModelList), QStringLiteral("Granta"));
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0);
}

}  // namespace
