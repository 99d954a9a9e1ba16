// The recent codes offered from the code search inputs and the recent vehicles offered beside the
// vehicle lists: what is kept, in which order, across windows, and how it is cleared.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "DesignNames.h"
#include "MainWindowFixture.h"
#include "core/UserState.h"
#include "pages/RecentSearches.h"

using namespace vexo;
using namespace vexo::test;
using namespace vexo::test::names;

namespace {

class RecentSearchesTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        openWindow();
    }
    void openTab(int index) {
        auto* tabs = find<QTabWidget>(kSearchTabs);
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                          tabs->tabBar()->tabRect(index).center());
    }
    // The list of recent codes an input offers (a window of its own).
    QAbstractItemView* popupOf(QLineEdit* input) {
        const QString name = input->objectName() + QStringLiteral("Recent");
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name)
                return qobject_cast<QAbstractItemView*>(w);
        return nullptr;
    }
    // What the input's list offers now, or nothing when it is closed.
    QStringList offered(QLineEdit* input) {
        QAbstractItemView* popup = popupOf(input);
        QStringList out;
        if (!popup || !popup->isVisible())
            return out;
        for (int r = 0; r < popup->model()->rowCount(); ++r)
            out << popup->model()->index(r, 0).data().toString();
        return out;
    }
    // Types a code and presses Enter where the keyboard sends it: to the list when it shows.
    void searchFor(QLineEdit* input, const QString& text) {
        type(input, text);
        QAbstractItemView* popup = popupOf(input);
        QTest::keyClick(popup && popup->isVisible() ? static_cast<QWidget*>(popup) : input,
                        Qt::Key_Return);
        settle();
        backFromTheOneHit();
    }
    // A search that found one product opened its page: back to the search.
    void backFromTheOneHit() {
        if (current(kMainPages) == QLatin1String(kProductPage))
            QTest::keyClick(window.get(), Qt::Key_Backspace);
        ASSERT_EQ(current(kMainPages), QString::fromLatin1(kSearchPage));
    }
    QStringList recentCodes() {
        session->userState().flush();
        return UserState(dir.file(QStringLiteral("home/config/VexoCatalog/state.ini")))
            .recent(QStringLiteral("OwnCodes"));
    }
    QStringList hits() {
        auto* list = find<QAbstractItemView>(kCodeList);
        QStringList out;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            out << list->model()->index(r, 0).data().toString();
        return out;
    }
    QStringList menuTexts(QToolButton* button) {
        QStringList out;
        for (QAction* a : button->menu()->actions())
            if (!a->isSeparator())
                out << a->text();
        return out;
    }
    // Opens the drop-down of recent vehicles and takes the entry with this text.
    void chooseRecent(const QString& text) {
        auto* button = find<QToolButton>(kRecentVehiclesButton);
        QTimer::singleShot(0, [text] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* a : menu->actions()) {
                if (a->text() == text) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    return;
                }
            }
            ADD_FAILURE() << "no entry " << text.toStdString();
            menu->close();
        });
        click(button);
        settle();
    }
};

TEST_F(RecentSearchesTest, CodesThatFoundSomethingAreOfferedNewestFirstAndKept) {
    openTab(1);
    auto* input = find<QLineEdit>(kCodeInput);
    searchFor(input, QStringLiteral("VX-100"));
    searchFor(input, QStringLiteral("VX-200"));
    searchFor(input, QStringLiteral("NO-SUCH"));  // found nothing: not kept
    searchFor(input, QStringLiteral("VX-100"));   // again: moves to the front, once
    input->clear();
    QTest::keyClick(input, Qt::Key_Down);
    EXPECT_EQ(offered(input), QStringList({QStringLiteral("VX-100"), QStringLiteral("VX-200")}));
    // The second entry, taken with the keyboard, is searched at once.
    QTest::keyClick(popupOf(input), Qt::Key_Down);
    QTest::keyClick(popupOf(input), Qt::Key_Down);
    QTest::keyClick(popupOf(input), Qt::Key_Return);
    settle();
    EXPECT_EQ(input->text(), QStringLiteral("VX-200"));
    EXPECT_EQ(hits(), QStringList(QStringLiteral("VX-200")));

    // The same user, another day: the codes are still offered, on Down, those that hold the
    // typed text (anywhere) when there are any; typing alone opens nothing over the results.
    reopenWindow();
    openTab(1);
    input = find<QLineEdit>(kCodeInput);
    QTest::keyClicks(input, QStringLiteral("200"));
    EXPECT_TRUE(offered(input).isEmpty());
    QTest::keyClick(input, Qt::Key_Down);
    EXPECT_EQ(offered(input), QStringList(QStringLiteral("VX-200")));
    QTest::keyClick(popupOf(input), Qt::Key_Escape);
    // The text already in the input is not offered back.
    input->setText(QStringLiteral("vx-200"));
    QTest::keyClick(input, Qt::Key_Down);
    EXPECT_EQ(offered(input), QStringList(QStringLiteral("VX-100")));
    QTest::keyClick(popupOf(input), Qt::Key_Escape);
    // The cross search keeps a list of its own.
    openTab(2);
    auto* cross = find<QLineEdit>(kCrossInput);
    QTest::keyClick(cross, Qt::Key_Down);
    EXPECT_TRUE(offered(cross).isEmpty());
}

TEST_F(RecentSearchesTest, EnterInTheOpenListSearchesWhatWasTyped) {
    openTab(1);
    auto* input = find<QLineEdit>(kCodeInput);
    searchFor(input, QStringLiteral("VX-100"));
    input->clear();
    QTest::keyClicks(input, QStringLiteral("VX"));
    QTest::keyClick(input, Qt::Key_Down);
    ASSERT_EQ(offered(input), QStringList(QStringLiteral("VX-100")));
    QTest::keyClick(popupOf(input), Qt::Key_Return);
    settle();
    EXPECT_FALSE(popupOf(input)->isVisible());
    EXPECT_EQ(input->text(), QStringLiteral("VX"));
    EXPECT_EQ(hits().size(), 6);
    session->userState().flush();
    EXPECT_EQ(UserState(dir.file(QStringLiteral("home/config/VexoCatalog/state.ini")))
                  .recent(QStringLiteral("OwnCodes")),
              QStringList({QStringLiteral("VX"), QStringLiteral("VX-100")}));
}

TEST_F(RecentSearchesTest, ARecentCodeTakenIsSearchedAtOnce) {
    openTab(1);
    auto* input = find<QLineEdit>(kCodeInput);
    searchFor(input, QStringLiteral("VX-100"));
    searchFor(input, QStringLiteral("VX-200"));
    searchFor(input, QStringLiteral("VX-5"));
    ASSERT_EQ(hits(), QStringList(QStringLiteral("VX-500")));
    // Down and Enter: nothing typed matches another entry, so all of them are offered.
    QTest::keyClick(input, Qt::Key_Down);
    ASSERT_EQ(offered(input), QStringList({QStringLiteral("VX-200"), QStringLiteral("VX-100")}));
    QTest::keyClick(popupOf(input), Qt::Key_Down);
    QTest::keyClick(popupOf(input), Qt::Key_Return);
    // Searched as Enter searches: the one product found opens.
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kProductPage));
    backFromTheOneHit();
    EXPECT_EQ(input->text(), QStringLiteral("VX-200"));
    EXPECT_EQ(hits(), QStringList(QStringLiteral("VX-200")));
    // The mouse.
    QTest::keyClick(input, Qt::Key_Down);
    QAbstractItemView* popup = popupOf(input);
    ASSERT_EQ(offered(input), QStringList({QStringLiteral("VX-5"), QStringLiteral("VX-100")}));
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {},
                      popup->visualRect(popup->model()->index(1, 0)).center());
    EXPECT_FALSE(popup->isVisible());
    backFromTheOneHit();
    EXPECT_EQ(input->text(), QStringLiteral("VX-100"));
    EXPECT_EQ(hits(), QStringList(QStringLiteral("VX-100")));
}

// Tab into the hits shows no card and keeps nothing; the first Down takes the first hit, and the
// code opened is kept, not the text typed on the way to it.
TEST_F(RecentSearchesTest, OnlyAChosenHitShowsItsCardAndIsKept) {
    openTab(1);
    auto* input = find<QLineEdit>(kCodeInput);
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("VX-"));
    QTRY_COMPARE_WITH_TIMEOUT(hits().size(), 3, 5000);
    auto* list = find<QAbstractItemView>(kCodeList);
    QTest::keyClick(input, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_FALSE(find(kCodeCardLink)->isVisible());
    EXPECT_TRUE(recentCodes().isEmpty());
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_TRUE(find(kCodeCardLink)->isVisible());
    EXPECT_EQ(recentCodes(), QStringList(hits().first()));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_EQ(recentCodes(), QStringList({hits().at(1), hits().first()}));
}

TEST_F(RecentSearchesTest, TheInputsMenuClearsTheHistory) {
    openTab(2);
    auto* input = find<QLineEdit>(kCrossInput);
    searchFor(input, QStringLiteral("GDB1330"));
    QStringList items;
    bool clearEnabled = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* clear = menu->actions().constLast();
        items << clear->text();
        clearEnabled = clear->isEnabled();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(clear).center());
    });
    rightClick(input, QPoint(5, 5));
    settle();
    EXPECT_EQ(items, QStringList(QStringLiteral("Очистить историю поиска")));
    EXPECT_TRUE(clearEnabled);
    input->clear();
    QTest::keyClick(input, Qt::Key_Down);
    EXPECT_TRUE(offered(input).isEmpty());
    reopenWindow();
    openTab(2);
    input = find<QLineEdit>(kCrossInput);
    QTest::keyClick(input, Qt::Key_Down);
    EXPECT_TRUE(offered(input).isEmpty());
}

TEST_F(RecentSearchesTest, VehiclesChosenAreOfferedBesideTheLists) {
    auto* button = find<QToolButton>(kRecentVehiclesButton);
    EXPECT_FALSE(button->isVisible());  // a new user sees the page as it always was
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    choose(find<QComboBox>(kModelList), QStringLiteral("Granta"));
    choose(find<QComboBox>(kVolumeList), QStringLiteral("1.6"));
    choose(find<QComboBox>(kMakeList), QStringLiteral("Kia"));
    settle();
    ASSERT_TRUE(button->isVisible());
    // Make, model and volume chosen one after the other are one vehicle.
    EXPECT_EQ(menuTexts(button),
              QStringList({QStringLiteral("Kia"), QStringLiteral("Lada - Granta - 1.6"),
                           QStringLiteral("Очистить историю")}));

    reopenWindow();
    chooseRecent(QStringLiteral("Lada - Granta - 1.6"));
    EXPECT_EQ(find<QComboBox>(kMakeList)->currentText(), QStringLiteral("Lada"));
    EXPECT_EQ(find<QComboBox>(kModelList)->currentText(), QStringLiteral("Granta"));
    EXPECT_EQ(find<QComboBox>(kVolumeList)->currentText(), QStringLiteral("1.6"));
    EXPECT_EQ(find<QLabel>(kChosenVehicleLabel)->text(), QStringLiteral("Lada - Granta - 1.6"));
    EXPECT_EQ(find<QTableView>(kConfigurationGrid)->model()->rowCount(), 2);
    // The grid holds the window's focus (the offscreen platform leaves no window active after a
    // menu).
    EXPECT_EQ(window->focusWidget(), find(kConfigurationGrid));
    button = find<QToolButton>(kRecentVehiclesButton);
    EXPECT_EQ(menuTexts(button).first(), QStringLiteral("Lada - Granta - 1.6"));

    chooseRecent(QStringLiteral("Очистить историю"));
    EXPECT_FALSE(button->isVisible());
}

TEST_F(RecentSearchesTest, BrowsingTheListsWithTheArrowsRemembersOnlyTheChoice) {
    auto* make = find<QComboBox>(kMakeList);
    make->setFocus();
    QTest::keyClick(make, Qt::Key_Down);
    QTest::keyClick(make, Qt::Key_Down);
    QTest::keyClick(make, Qt::Key_Return);
    settle();
    EXPECT_EQ(menuTexts(find<QToolButton>(kRecentVehiclesButton)),
              QStringList({make->currentText(), QStringLiteral("Очистить историю")}));
}

TEST(RecentList, KeepsItsLengthAndDropsWhatIsSuperseded) {
    TempDir dir;
    UserState state(dir.file(QStringLiteral("state.ini")));
    pages::RecentSearches recent(state, QStringLiteral("L"), 3, nullptr);
    for (const char* e : {"a", "b", "c", "d", "c"})
        recent.remember(QString::fromLatin1(e));
    EXPECT_EQ(recent.entries(),
              QStringList({QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("b")}));
    recent.remember(QStringLiteral("d2"),
                    [](const QString& older) { return older == QStringLiteral("d"); });
    EXPECT_EQ(recent.entries(),
              QStringList({QStringLiteral("d2"), QStringLiteral("c"), QStringLiteral("b")}));
    EXPECT_EQ(pages::RecentSearches(state, QStringLiteral("L"), 2, nullptr).entries(),
              QStringList({QStringLiteral("d2"), QStringLiteral("c")}));
}

}  // namespace
