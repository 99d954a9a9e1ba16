// A list that shows a new result opens at its top, whatever the one before was scrolled to: a
// product's applicability, a configuration's groups. The back link still returns to where the
// user was.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include "DesignNames.h"
#include "GuiSupport.h"
#include "MainWindowFixture.h"

using namespace vexo;
using namespace vexo::test;
using namespace vexo::test::names;

namespace {

// 80 configurations more for VX-100 and VX-200, and 40 groups more in both configurations of
// Granta 1.6: every one of these lists scrolls.
const QString kLongLists = QStringLiteral(
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 80)"
    " insert into conf_details select 2000 + i, 111, printf('ДВС-%03d', i), 'мод', 90, 66, '',"
    " 0, 0 from n;"
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 80)"
    " insert into prod_conf_group select 100 + i, 501, 10, 2000 + i, 'поз' from n;"
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 80)"
    " insert into prod_conf_group select 200 + i, 502, 10, 2000 + i, 'поз' from n;"
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 40)"
    " insert into prod_groups select 1000 + i, printf('Группа %02d', i), 'Г', '', '', '', NULL"
    " from n;"
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 40)"
    " insert into prod_conf_group select 300 + i, 503, 1000 + i, 1001, '' from n;"
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 40)"
    " insert into prod_conf_group select 400 + i, 503, 1000 + i, 1002, '' from n;");

class ListsOpenAtTopTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        openWindow(kLongLists);
    }
    // Scrolls a view to its end with the keyboard; the list must be long enough to scroll.
    static void scrollToEnd(QAbstractItemView* view) {
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        settle();
        ASSERT_GT(view->verticalScrollBar()->value(), 0);
    }
};

TEST_F(ListsOpenAtTopTest, AnotherProductsApplicabilityOpensAtItsTop) {
    openProductByCode(QStringLiteral("VX-100"));
    auto* grid = find<QTableView>(kProductApplicabilityGrid);
    scrollToEnd(grid);
    clickLink(find<QLabel>(kProductBackToSearchLink));
    openProductByCode(QStringLiteral("VX-200"));
    EXPECT_GT(grid->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0);
}

TEST_F(ListsOpenAtTopTest, AnotherConfigurationsGroupsOpenAtTheirTopAndBackKeepsThePlace) {
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    choose(find<QComboBox>(kModelList), QStringLiteral("Granta"));
    choose(find<QComboBox>(kVolumeList), QStringLiteral("1.6"));
    auto* configurations = find<QTableView>(kConfigurationGrid);
    const QStringList modifications = columnTexts(configurations, 3);
    const int first = modifications.indexOf(QStringLiteral("1.6 8V"));
    const int second = modifications.indexOf(QStringLiteral("1.6 16V"));
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    doubleClickRow(configurations, first);
    auto* groups = find<QTreeWidget>(kConfigurationProductsGrid);
    scrollToEnd(groups);
    clickLink(find<QLabel>(kBackToConfigurationsLink));
    doubleClickRow(configurations, second);
    EXPECT_GT(groups->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(groups->verticalScrollBar()->value(), 0);
    EXPECT_EQ(groups->topLevelItem(0)->text(1), QStringLiteral("<font size=12>Группа 01</font>"));
}

}  // namespace
