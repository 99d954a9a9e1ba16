// The search pages and the product page, driven with the mouse and the keyboard on the real main
// window over the small fixture catalogue (see CatalogueFixture.h for its cases).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include "DesignNames.h"
#include "MainWindowFixture.h"
#include "catalogue/CatalogueReader.h"
#include "db/Conn.h"
#include "pages/widgets/ItemRoles.h"
#include "pages/widgets/PictureView.h"

using namespace vexo;
using namespace vexo::test;
using namespace vexo::test::names;

namespace {

class PagesTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        openWindow();
    }
    QStringList column(const char* grid, int col) {
        return columnTexts(find<QAbstractItemView>(grid), col);
    }
    QString label(const char* name) { return find<QLabel>(name)->text(); }
    bool shown(const char* name) { return find(name)->isVisible(); }
    // Clicks the link of a product row's code cell.
    void clickProductLink(QTreeWidgetItem* item) {
        auto* grid = find<QTreeWidget>(kConfigurationProductsGrid);
        clickLinkIn(grid, grid->model()->index(
                              item->parent()->indexOfChild(item), 1,
                              grid->model()->index(grid->indexOfTopLevelItem(item->parent()), 0)));
    }
    void openTab(int index) {
        auto* tabs = find<QTabWidget>(kSearchTabs);
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                          tabs->tabBar()->tabRect(index).center());
    }
    // A search that found one product opened its page: back to the search.
    void backFromTheOneHit() {
        if (current(kMainPages) == QLatin1String(kProductPage))
            QTest::keyClick(window.get(), Qt::Key_Backspace);
        ASSERT_EQ(current(kMainPages), QString::fromLatin1(kSearchPage));
    }
    // A code search through its input and button; returns the listed texts.
    QStringList searchCodes(const QString& text) {
        openTab(1);
        type(find<QLineEdit>(kCodeInput), text);
        click(find<QPushButton>(kCodeSearchButton));
        backFromTheOneHit();
        return column(kCodeList, 0);
    }
    QStringList searchCross(const QString& text) {
        openTab(2);
        type(find<QLineEdit>(kCrossInput), text);
        click(find<QPushButton>(kCrossSearchButton));
        backFromTheOneHit();
        QStringList items;
        auto* list = find<QTreeView>(kCrossList);
        for (int r = 0; r < list->model()->rowCount(); ++r)
            items << QStringList({list->model()->index(r, 0).data().toString(),
                                  list->model()->index(r, 1).data().toString(),
                                  list->model()->index(r, 2).data().toString()})
                         .join(QLatin1Char(';'));
        return items;
    }
    // Opens a product's page from the code search.
    void openProduct(const QString& code) {
        ASSERT_EQ(searchCodes(code).value(0), code);
        clickRow(find<QListView>(kCodeList), 0);
        clickLink(find<QLabel>(kCodeCardLink));
        ASSERT_EQ(current(kMainPages), QString::fromLatin1(kProductPage));
    }
};

TEST_F(PagesTest, InitialStateAfterReset) {
    auto* makes = find<QComboBox>(kMakeList);
    ASSERT_EQ(makes->count(), 4);
    EXPECT_EQ(makes->itemText(0), QStringLiteral("Выбор"));
    EXPECT_EQ(makes->itemData(0).toInt(), 0);
    EXPECT_EQ(makes->itemText(1), QStringLiteral("Empty"));  // ordered by name
    EXPECT_EQ(makes->itemData(3).toInt(), 1);
    EXPECT_FALSE(find(kModelList)->isEnabled());
    EXPECT_FALSE(find(kVolumeList)->isEnabled());
    EXPECT_EQ(current(kVehicleResultSheets), QString::fromLatin1(kInstructionSheet));
    EXPECT_FALSE(shown(kBackToConfigurationsLink));
    EXPECT_TRUE(label(kChosenVehicleLabel).isEmpty());
}

TEST_F(PagesTest, MakeOnlyListsEveryConfigurationOfItsModelsAndChoiceReturns) {
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    EXPECT_EQ(current(kVehicleResultSheets), QString::fromLatin1(kConfigurationSheet));
    EXPECT_EQ(label(kChosenVehicleLabel), QStringLiteral("Lada"));
    QStringList modifs = column(kConfigurationGrid, 3);
    modifs.sort();
    EXPECT_EQ(modifs, QStringList({QStringLiteral("1.6 16V"), QStringLiteral("1.6 8V"),
                                   QStringLiteral("1.7"), QStringLiteral("1.8 16V")}));
    auto* models = find<QComboBox>(kModelList);
    EXPECT_TRUE(models->isEnabled());
    EXPECT_EQ(models->count(), 3);
    // With a configuration open, "Выбор" returns to the instructions and hides the back link.
    doubleClickRow(find<QTableView>(kConfigurationGrid), 0);
    ASSERT_TRUE(shown(kBackToConfigurationsLink));
    choose(find<QComboBox>(kMakeList), QStringLiteral("Выбор"));
    EXPECT_EQ(current(kVehicleResultSheets), QString::fromLatin1(kInstructionSheet));
    EXPECT_TRUE(label(kChosenVehicleLabel).isEmpty());
    EXPECT_FALSE(shown(kBackToConfigurationsLink));
}

TEST_F(PagesTest, ModelWithSingleVolumeNarrowsWithoutTheVolumeList) {
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    choose(find<QComboBox>(kModelList), QStringLiteral("Niva"));
    auto* volumes = find<QComboBox>(kVolumeList);
    EXPECT_FALSE(volumes->isEnabled());
    EXPECT_EQ(volumes->count(), 0);
    EXPECT_EQ(label(kChosenVehicleLabel), QStringLiteral("Lada - Niva"));
    EXPECT_EQ(column(kConfigurationGrid, 3), QStringList({QStringLiteral("1.7")}));
    EXPECT_EQ(column(kConfigurationGrid, 2), QStringList({QStringLiteral("1.7")}));
}

TEST_F(PagesTest, VolumeNarrowsAndChoiceAgainWidens) {
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    choose(find<QComboBox>(kModelList), QStringLiteral("Granta"));
    auto* volumes = find<QComboBox>(kVolumeList);
    EXPECT_TRUE(volumes->isEnabled());
    EXPECT_EQ(volumes->count(), 3);
    EXPECT_EQ(column(kConfigurationGrid, 3).size(), 3);
    choose(volumes, QStringLiteral("1.8"));
    EXPECT_EQ(label(kChosenVehicleLabel), QStringLiteral("Lada - Granta - 1.8"));
    EXPECT_EQ(column(kConfigurationGrid, 3), QStringList({QStringLiteral("1.8 16V")}));
    choose(volumes, QStringLiteral("Выбор"));
    EXPECT_EQ(label(kChosenVehicleLabel), QStringLiteral("Lada - Granta"));
    EXPECT_EQ(column(kConfigurationGrid, 3).size(), 3);
}

TEST_F(PagesTest, PowerZeroShowsDashAndOpenEndShowsStartOnly) {
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    choose(find<QComboBox>(kModelList), QStringLiteral("Granta"));
    choose(find<QComboBox>(kVolumeList), QStringLiteral("1.6"));
    const QStringList modif = column(kConfigurationGrid, 3);
    const int zero = modif.indexOf(QStringLiteral("1.6 16V"));
    const int full = modif.indexOf(QStringLiteral("1.6 8V"));
    ASSERT_GE(zero, 0);
    ASSERT_GE(full, 0);
    EXPECT_EQ(column(kConfigurationGrid, 5)[zero], QStringLiteral("-"));
    EXPECT_EQ(column(kConfigurationGrid, 6)[zero], QStringLiteral("-"));
    EXPECT_EQ(column(kConfigurationGrid, 5)[full], QStringLiteral("87"));
    EXPECT_EQ(column(kConfigurationGrid, 6)[full], QStringLiteral("64"));
    EXPECT_EQ(column(kConfigurationGrid, 7)[zero], QStringLiteral(" c 05/2012"));
    EXPECT_EQ(column(kConfigurationGrid, 7)[full], QStringLiteral(" c 03/2011 по 06/2018"));
}

TEST_F(PagesTest, ConfigurationProductsGroupByIdAndTheLinksLeadBackAsLeft) {
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    choose(find<QComboBox>(kModelList), QStringLiteral("Granta"));
    choose(find<QComboBox>(kVolumeList), QStringLiteral("1.6"));
    auto* configurations = find<QTableView>(kConfigurationGrid);
    const int row = column(kConfigurationGrid, 3).indexOf(QStringLiteral("1.6 8V"));
    doubleClickRow(configurations, row);
    EXPECT_EQ(current(kVehicleResultSheets), QString::fromLatin1(kConfigurationProductsSheet));
    EXPECT_TRUE(shown(kBackToConfigurationsLink));
    EXPECT_EQ(column(kChosenConfigurationGrid, 3), QStringList({QStringLiteral("1.6 8V")}));
    auto* grid = find<QTreeWidget>(kConfigurationProductsGrid);
    // Колодки (10), Фильтры (20), Фильтры (30): same name, other id, own heading.
    ASSERT_EQ(grid->topLevelItemCount(), 3);
    EXPECT_EQ(grid->topLevelItem(0)->text(1), QStringLiteral("<font size=12>Колодки</font>"));
    EXPECT_EQ(grid->topLevelItem(1)->text(1), QStringLiteral("<font size=12>Фильтры</font>"));
    EXPECT_EQ(grid->topLevelItem(2)->text(1), QStringLiteral("<font size=12>Фильтры</font>"));
    QTreeWidgetItem* pads = grid->topLevelItem(0);
    EXPECT_EQ(pads->childCount(), 2);
    EXPECT_FALSE(pads->isExpanded());
    EXPECT_EQ(pads->child(0)->text(1), QStringLiteral("<a href=\"product\">VX-100</a>"));
    EXPECT_EQ(pads->child(0)->data(1, pages::IdRole).toInt(), 501);
    EXPECT_EQ(pads->child(0)->text(2), QStringLiteral("передние"));

    // A click on the heading opens the group; a click on the code opens the product's page.
    clickRow(grid, 0, 1);
    ASSERT_TRUE(pads->isExpanded());
    clickProductLink(pads->child(0));
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kProductPage));
    EXPECT_EQ(label(kProductTitle), QStringLiteral("VX-100 Колодки передние"));
    EXPECT_TRUE(shown(kProductBackToSearchLink));
    EXPECT_FALSE(shown(kProductBackToUpdatesLink));
    clickLink(find<QLabel>(kProductBackToSearchLink));
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kSearchPage));
    EXPECT_EQ(current(kVehicleResultSheets), QString::fromLatin1(kConfigurationProductsSheet));

    // Back to the configurations: every one of the listing, on the row the user left.
    clickLink(find<QLabel>(kBackToConfigurationsLink));
    EXPECT_EQ(current(kVehicleResultSheets), QString::fromLatin1(kConfigurationSheet));
    EXPECT_FALSE(shown(kBackToConfigurationsLink));
    EXPECT_EQ(column(kConfigurationGrid, 3).size(), 2);
    EXPECT_EQ(configurations->currentIndex().row(), row);
}

TEST_F(PagesTest, EnterOnAConfigurationOpensIt) {
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    choose(find<QComboBox>(kModelList), QStringLiteral("Niva"));
    auto* configurations = find<QTableView>(kConfigurationGrid);
    clickRow(configurations, 0);
    QTest::keyClick(configurations, Qt::Key_Return);
    EXPECT_EQ(current(kVehicleResultSheets), QString::fromLatin1(kConfigurationProductsSheet));
    auto* grid = find<QTreeWidget>(kConfigurationProductsGrid);
    ASSERT_EQ(grid->topLevelItemCount(), 1);
    EXPECT_EQ(grid->topLevelItem(0)->text(1),
              QStringLiteral("Подходящих запасных частей не найдено"));
}

TEST_F(PagesTest, KeysActOnlyWhereTheyWerePressed) {
    auto* makes = find<QComboBox>(kMakeList);
    auto* configurations = find<QTableView>(kConfigurationGrid);
    // Typing in the closed list picks as it goes and keeps the focus for the next letters.
    makes->setFocus();
    QTest::keyClicks(makes, QStringLiteral("la"));
    EXPECT_EQ(makes->currentText(), QStringLiteral("Lada"));
    EXPECT_TRUE(makes->hasFocus());
    EXPECT_EQ(current(kVehicleResultSheets), QString::fromLatin1(kConfigurationSheet));
    // Enter makes the choice: the grid takes the focus, and the key's release does not open a
    // configuration there.
    QTest::keyClick(makes, Qt::Key_Return);
    EXPECT_TRUE(configurations->hasFocus());
    EXPECT_EQ(current(kVehicleResultSheets), QString::fromLatin1(kConfigurationSheet));

    // Chosen in the open list with the arrow keys and Enter: the same.
    QTest::mouseClick(makes, Qt::LeftButton);
    QAbstractItemView* popup = makes->view();
    ASSERT_TRUE(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Up);  // Kia
    QTest::keyPress(popup, Qt::Key_Return);
    settle();
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(makes->currentText(), QStringLiteral("Kia"));
    EXPECT_EQ(current(kVehicleResultSheets), QString::fromLatin1(kConfigurationSheet));
    EXPECT_EQ(column(kConfigurationGrid, 1), QStringList({QStringLiteral("Rio")}));
}

TEST_F(PagesTest, ProductWithOnlyTheThirdPicture) {
    openProduct(QStringLiteral("VX-200"));
    auto* big = find<pages::PictureView>(kProductPicture);
    EXPECT_FALSE(big->isVisible());  // it starts on the first picture
    EXPECT_FALSE(shown(kProductThumbnail1));
    EXPECT_FALSE(shown(kProductThumbnail2));
    EXPECT_TRUE(shown(kProductThumbnail3));
    EXPECT_FALSE(shown(kProductThumbnail4));
    click(find(kProductThumbnail3));
    EXPECT_TRUE(big->isVisible());
    EXPECT_EQ(big->image().width(), 60);  // the third fixture picture
    EXPECT_EQ(label(kProductApplicabilityHeading), QStringLiteral("Применимость детали VX-200"));
    EXPECT_EQ(label(kProductTitle), QStringLiteral("VX-200 Колодки задние"));

    // The next product starts on its first picture again.
    clickLink(find<QLabel>(kProductBackToSearchLink));
    openProduct(QStringLiteral("VX-100"));
    EXPECT_EQ(big->image().width(), 40);
    for (const char* n : {kProductPicture, kProductThumbnail1, kProductThumbnail2,
                          kProductThumbnail3, kProductThumbnail4})
        EXPECT_TRUE(shown(n)) << n;
    auto* details = find<QTableWidget>(kProductDetailsGrid);
    EXPECT_EQ(details->item(0, 0)->text(), QStringLiteral(" Габариты"));
    EXPECT_EQ(details->item(0, 1)->text(), QStringLiteral("250 x 60 мм"));
    EXPECT_EQ(details->item(1, 0)->text(), QStringLiteral(" Комплектация"));
    EXPECT_EQ(details->item(0, 1)->background().color(), QColor(0xF5, 0xF5, 0xF5));
    EXPECT_EQ(column(kProductApplicabilityGrid, 0),
              QStringList({QStringLiteral("Lada"), QStringLiteral("Lada")}));
}

TEST_F(PagesTest, LongContentsRowGrowsAndHeadingIsPlainText) {
    openProduct(QStringLiteral("VX-100"));
    auto* details = find<QTableWidget>(kProductDetailsGrid);
    const int shortRow = details->rowHeight(1);
    clickLink(find<QLabel>(kProductBackToSearchLink));
    openProduct(QStringLiteral("VXB-600"));
    EXPECT_GT(details->rowHeight(1), shortRow * 3);
    EXPECT_EQ(find<QLabel>(kProductApplicabilityHeading)->textFormat(), Qt::PlainText);
}

TEST_F(PagesTest, CodeSearchTrimsAndUsesWildcards) {
    auto* edit = find<QLineEdit>(kCodeInput);
    EXPECT_EQ(searchCodes(QStringLiteral("  vx-\t")),
              QStringList(
                  {QStringLiteral("VX-100"), QStringLiteral("VX-200"), QStringLiteral("VX-500")}));
    EXPECT_EQ(edit->text(), QStringLiteral("vx-"));
    EXPECT_EQ(label(kCodeCountLabel), QStringLiteral("Найдено продуктов: 3"));

    // "_" matches any one character, "%" too is a wildcard; Enter searches like the button.
    type(edit, QStringLiteral("X_3"), true);
    EXPECT_EQ(column(kCodeList, 0), QStringList({QStringLiteral("VX%300")}));
    EXPECT_EQ(searchCodes(QStringLiteral("VX%00")).size(), 6);

    // Blanks only: the field empties, the count goes, the previous list stays.
    EXPECT_EQ(searchCodes(QStringLiteral("   ")).size(), 6);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_FALSE(shown(kCodeCountLabel));

    EXPECT_TRUE(searchCodes(QStringLiteral("zzz")).isEmpty());
    EXPECT_EQ(label(kCodeCountLabel), QStringLiteral("Найдено продуктов: 0"));
}

TEST_F(PagesTest, CodeSearchCardFollowsTheClickedItem) {
    searchCodes(QStringLiteral("VX-100"));
    EXPECT_FALSE(shown(kCodeApplicabilityGrid));
    EXPECT_FALSE(shown(kCodeCardLink));
    EXPECT_TRUE(label(kCodeCardCode).isEmpty());
    auto* list = find<QListView>(kCodeList);
    clickRow(list, 0);
    EXPECT_EQ(label(kCodeCardCode), QStringLiteral("VX-100"));
    EXPECT_EQ(label(kCodeCardGroup), QStringLiteral("Колодки"));
    EXPECT_EQ(label(kCodeCardDescription), QStringLiteral("Колодки передние"));
    EXPECT_FALSE(find<pages::PictureView>(kCodeCardPicture)->image().isNull());
    EXPECT_TRUE(shown(kCodeApplicabilityGrid));
    EXPECT_TRUE(shown(kCodeApplicabilityHeading));
    EXPECT_EQ(column(kCodeApplicabilityGrid, 0),
              QStringList({QStringLiteral("Lada"), QStringLiteral("Lada")}));
    EXPECT_EQ(column(kCodeApplicabilityGrid, 1),
              QStringList({QStringLiteral("Granta"), QStringLiteral("Granta")}));

    // An empty search clears the card; a click on the item still highlighted shows it again.
    click(find<QPushButton>(kCodeSearchButton));
    backFromTheOneHit();
    type(find<QLineEdit>(kCodeInput), QStringLiteral(" "));
    click(find<QPushButton>(kCodeSearchButton));
    EXPECT_TRUE(label(kCodeCardCode).isEmpty());
    clickRow(list, 0);
    EXPECT_EQ(label(kCodeCardCode), QStringLiteral("VX-100"));

    clickLink(find<QLabel>(kCodeCardLink));
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kProductPage));
    EXPECT_EQ(label(kProductTitle), QStringLiteral("VX-100 Колодки передние"));
}

TEST_F(PagesTest, ProductWithoutApplicabilityHasAnEmptyCardButItsPageOpens) {
    searchCodes(QStringLiteral("VX-500"));
    clickRow(find<QListView>(kCodeList), 0);
    EXPECT_TRUE(label(kCodeCardCode).isEmpty());  // the card joins the product's group
    EXPECT_EQ(column(kCodeApplicabilityGrid, 0), QStringList());
    clickLink(find<QLabel>(kCodeCardLink));
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kProductPage));
    EXPECT_EQ(label(kProductTitle), QStringLiteral("VX-500 Без применения"));
}

TEST_F(PagesTest, CrossSearchMatchesPunctuationAndCaseAndFallsBack) {
    // The same code under two brands: one item per brand, ordered by own code then code.
    EXPECT_EQ(searchCross(QStringLiteral(" 0986-494,195 ")),
              QStringList({QStringLiteral("0 986-494.195;BOSCH;VX-100"),
                           QStringLiteral("0986494195;TRW;VX-200")}));
    EXPECT_EQ(find<QLineEdit>(kCrossInput)->text(), QStringLiteral("0986-494,195"));
    EXPECT_EQ(label(kCrossCountLabel), QStringLiteral("Найдено продуктов: 2"));
    // Case and punctuation: two codes of one product count as two items.
    EXPECT_EQ(searchCross(QStringLiteral("Gdb 1330")),
              QStringList(
                  {QStringLiteral("GDB,1330;ATE;VX-100"), QStringLiteral("gdb:1330;TRW;VX-100")}));
    // The fall-back lists own codes that contain the input, both without the punctuation, so
    // that an own code is found however it is typed.
    EXPECT_EQ(searchCross(QStringLiteral("X_4")), QStringList({QStringLiteral(";VEXO;VX_400")}));
    EXPECT_EQ(searchCross(QStringLiteral("VX-500")), QStringList({QStringLiteral(";VEXO;VX-500")}));
    EXPECT_EQ(searchCross(QStringLiteral("vx 100")), QStringList({QStringLiteral(";VEXO;VX-100")}));
    EXPECT_EQ(label(kCrossCountLabel), QStringLiteral("Найдено продуктов: 1"));
    EXPECT_EQ(find<QTreeView>(kCrossList)->model()->headerData(2, Qt::Horizontal).toString(),
              QStringLiteral("VEXO"));
    EXPECT_EQ(label(kCrossCountLabel), QStringLiteral("Найдено продуктов: 1"));
    // Only removed characters: the fall-back pattern "%%" lists every own product.
    EXPECT_EQ(searchCross(QStringLiteral("--")).size(), 6);
    // A chosen item shows the card.
    clickRow(find<QTreeView>(kCrossList), 0);
    EXPECT_TRUE(shown(kCrossApplicabilityGrid));
    EXPECT_FALSE(label(kCrossCardCode).isEmpty());
}

TEST_F(PagesTest, CodeColumnsShowWholeCodesAtTheDesignedRowHeights) {
    const QString longCode = QStringLiteral("VX 2125-1606558-LONG");
    const QString longCross = QStringLiteral("0 986 494 195 AB-LONG-CODE");
    session->database().connection().execute(
        QStringLiteral("update products set name = '%1' where id = 501;"
                       "update cross_codes set code = '%2' where id = 1;")
            .arg(longCode, longCross));
    // The product list of a configuration: the code column takes the widest code.
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    choose(find<QComboBox>(kModelList), QStringLiteral("Granta"));
    choose(find<QComboBox>(kVolumeList), QStringLiteral("1.6"));
    doubleClickRow(find<QTableView>(kConfigurationGrid),
                   column(kConfigurationGrid, 3).indexOf(QStringLiteral("1.6 8V")));
    auto* products = find<QTreeWidget>(kConfigurationProductsGrid);
    EXPECT_GE(products->columnWidth(1), products->fontMetrics().horizontalAdvance(longCode));
    clickRow(products, 0, 1);
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(products->visualRect(products->model()->index(r, 1)).height(), 27) << r;

    // The cross results: neither the competitor's code nor the brand's own is cut.
    searchCross(QStringLiteral("0986494195AB-LONG-CODE"));
    auto* cross = find<QTreeView>(kCrossList);
    ASSERT_EQ(cross->model()->rowCount(), 1);
    const QFontMetrics fm(cross->font());
    EXPECT_GE(cross->columnWidth(0), fm.horizontalAdvance(longCross));
    EXPECT_GE(cross->columnWidth(2), fm.horizontalAdvance(longCode));
    EXPECT_EQ(cross->visualRect(cross->model()->index(0, 0)).height(), 16);
    EXPECT_EQ(find<QListView>(kCodeList)->sizeHintForRow(0), -1);  // empty until searched
    searchCodes(QStringLiteral("VX"));
    EXPECT_EQ(find<QListView>(kCodeList)->sizeHintForRow(0), 18);
}

// Typing a code at ten keys a second: every key lands in the field before the next comes, and
// after a short pause the list is what a search of the whole code gives.
TEST_F(PagesTest, BothSearchesAnswerAsTheUserTypes) {
    session->database().connection().execute(
        QStringLiteral("update products set name = 'VX 2125-1606' where id = 502"));
    session->database().connection().commit();
    struct Case {
        int tab;
        const char* edit;
        const char* button;
        const char* list;
        const char* code;
    };
    for (const Case& c : {Case{1, kCodeInput, kCodeSearchButton, kCodeList, "VX 2125-1606"},
                          Case{2, kCrossInput, kCrossSearchButton, kCrossList, "0986-494,195"}}) {
        SCOPED_TRACE(c.code);
        openTab(c.tab);
        noTypingPause();
        auto* edit = find<QLineEdit>(c.edit);
        edit->setFocus();
        const QString code = QString::fromLatin1(c.code);
        QString typed;
        for (QChar ch : code) {
            QTest::keyClicks(edit, QString(ch));
            typed += ch;
            ASSERT_EQ(edit->text(), typed);
            QCoreApplication::processEvents();  // the search of what is typed so far starts
        }
        QTRY_VERIFY_WITH_TIMEOUT(find(c.list)->isVisible() && !column(c.list, 0).isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(
            find<QLabel>(c.tab == 1 ? kCodeCountLabel : kCrossCountLabel)->isVisible(), true, 5000);
        QStringList whileTyping;
        for (int col = 0; col < (c.tab == 1 ? 1 : 3); ++col)
            whileTyping += column(c.list, col);
        click(find(c.button));
        QStringList searched;
        for (int col = 0; col < (c.tab == 1 ? 1 : 3); ++col)
            searched += column(c.list, col);
        EXPECT_EQ(whileTyping, searched);
        EXPECT_FALSE(searched.isEmpty());
    }
}

// Typing "-" alone into the cross search is no code yet: it does not list every product.
TEST_F(PagesTest, ALoneDashIsNotSearchedAsTyped) {
    openTab(2);
    noTypingPause();
    auto* edit = find<QLineEdit>(kCrossInput);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("-"));
    QCoreApplication::processEvents();  // the typing pause has passed
    session->reader().settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(find<QAbstractItemView>(kCrossList)->model()->rowCount(), 0);
    EXPECT_FALSE(find(kCrossCountLabel)->isVisible());
}

// A search made as the user types that fails says so, once, as Enter would.
TEST_F(PagesTest, ATypedSearchThatFailsIsToldOnce) {
    openTab(1);
    noTypingPause();
    auto* edit = find<QLineEdit>(kCodeInput);
    edit->setFocus();
    session->database().connection().execute(QStringLiteral("drop table products"));
    session->database().connection().commit();
    BoxRecorder rec;
    for (const char* key : {"V", "X", "-"}) {
        QTest::keyClicks(edit, QString::fromLatin1(key));
        QCoreApplication::processEvents();  // the typing pause has passed
        session->reader().settle();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].caption, QStringLiteral("Каталог VEXO"));
    EXPECT_TRUE(rec.boxes[0].text.contains(QStringLiteral("products")));
}

TEST_F(PagesTest, HeadersSortNumbersAsNumbersAndPeriodsByTheirStart) {
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    auto* grid = find<QTableView>(kConfigurationGrid);
    const QStringList statementOrder = column(kConfigurationGrid, 3);
    auto clickHeader = [grid](int column) {
        QHeaderView* h = grid->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2));
    };
    clickHeader(5);  // Мощность, л.с.: 0 (shown "-"), 83, 87, 122
    EXPECT_EQ(column(kConfigurationGrid, 5),
              QStringList({QStringLiteral("-"), QStringLiteral("83"), QStringLiteral("87"),
                           QStringLiteral("122")}));
    clickHeader(5);
    EXPECT_EQ(column(kConfigurationGrid, 5).first(), QStringLiteral("122"));
    clickHeader(7);  // Год: by the start, 07/2009 .. 01/2015
    EXPECT_EQ(column(kConfigurationGrid, 3),
              QStringList({QStringLiteral("1.7"), QStringLiteral("1.6 8V"),
                           QStringLiteral("1.6 16V"), QStringLiteral("1.8 16V")}));
    // A sorted row opens its own configuration.
    doubleClickRow(grid, 0);
    EXPECT_EQ(column(kChosenConfigurationGrid, 3), QStringList({QStringLiteral("1.7")}));
    // A new listing comes in the statement's order again.
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    EXPECT_EQ(column(kConfigurationGrid, 3), statementOrder);
}

TEST_F(PagesTest, TheKeyboardReachesEveryPageAndBack) {
    // Enter on a product of a configuration opens its page; Backspace comes back.
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    choose(find<QComboBox>(kModelList), QStringLiteral("Granta"));
    choose(find<QComboBox>(kVolumeList), QStringLiteral("1.6"));
    auto* configurations = find<QTableView>(kConfigurationGrid);
    clickRow(configurations, column(kConfigurationGrid, 3).indexOf(QStringLiteral("1.6 8V")));
    QTest::keyClick(configurations, Qt::Key_Return);
    auto* products = find<QTreeWidget>(kConfigurationProductsGrid);
    ASSERT_EQ(current(kVehicleResultSheets), QString::fromLatin1(kConfigurationProductsSheet));
    ASSERT_TRUE(products->hasFocus());
    products->setCurrentItem(products->topLevelItem(0));
    QTest::keyClick(products, Qt::Key_Return);  // opens the group
    ASSERT_TRUE(products->topLevelItem(0)->isExpanded());
    QTest::keyClick(products, Qt::Key_Down);
    QTest::keyClick(products, Qt::Key_Return);
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kProductPage));
    EXPECT_EQ(label(kProductTitle), QStringLiteral("VX-100 Колодки передние"));
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kSearchPage));
    EXPECT_EQ(current(kVehicleResultSheets), QString::fromLatin1(kConfigurationProductsSheet));
    QTest::keyClick(window.get(), Qt::Key_Left, Qt::AltModifier);  // the page's own back link
    EXPECT_EQ(current(kVehicleResultSheets), QString::fromLatin1(kConfigurationSheet));

    // Ctrl+2 and Ctrl+F: into the code search's input; Enter on a hit opens its page.
    QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    auto* edit = find<QLineEdit>(kCodeInput);
    EXPECT_TRUE(edit->hasFocus());
    QTest::keyClicks(edit, QStringLiteral("VX-200"));
    QTest::keyClick(edit, Qt::Key_Return);
    // The one product found opens at once; Backspace comes back to the input.
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kProductPage));
    EXPECT_EQ(label(kProductTitle), QStringLiteral("VX-200 Колодки задние"));
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    ASSERT_TRUE(edit->hasFocus());
    // Several: Tab runs in reading order, the input, the list beside it, the button below; the
    // first Down takes the first hit.
    type(edit, QStringLiteral("VX-"), true);
    QTest::keyClick(edit, Qt::Key_Tab);
    auto* list = find<QListView>(kCodeList);
    EXPECT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kProductPage));
    EXPECT_EQ(label(kProductTitle), QStringLiteral("VX-200 Колодки задние"));

    // Ctrl+3 from the product page: the cross search, its input ready.
    QTest::keyClick(window.get(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kSearchPage));
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    auto* crossEdit = find<QLineEdit>(kCrossInput);
    EXPECT_TRUE(crossEdit->hasFocus());
    QTest::keyClicks(crossEdit, QStringLiteral("gdb1330"));
    QTest::keyClick(crossEdit, Qt::Key_Return);
    auto* cross = find<QTreeView>(kCrossList);
    cross->setFocus();
    QTest::keyClick(cross, Qt::Key_Down);
    QTest::keyClick(cross, Qt::Key_Return);
    EXPECT_EQ(label(kProductTitle), QStringLiteral("VX-100 Колодки передние"));

    // Ctrl+1 and Ctrl+F: the make list.
    QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(find(kMakeList)->hasFocus());
}

// Ctrl+1, 2 and 3 leave the cursor where Ctrl+F would: typing replaces the code already there,
// and letters choose in the make list.
TEST_F(PagesTest, TheSearchKeysPutTheCursorWhereCtrlFWould) {
    openTab(1);
    auto* edit = find<QLineEdit>(kCodeInput);
    type(edit, QStringLiteral("VX-1"));
    click(find(kMenuProductLinesButton));
    QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->selectedText(), QStringLiteral("VX-1"));
    QTest::keyClicks(edit, QStringLiteral("VX-2"));
    EXPECT_EQ(edit->text(), QStringLiteral("VX-2"));
    QTest::keyClick(window.get(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_TRUE(find(kCrossInput)->hasFocus());
    QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier);
    auto* makes = find<QComboBox>(kMakeList);
    ASSERT_TRUE(makes->hasFocus());
    QTest::keyClicks(makes, QStringLiteral("K"));
    EXPECT_EQ(makes->currentText(), QStringLiteral("Kia"));
    // Pressed again on the tab already shown.
    find(kConfigurationGrid)->setFocus();
    QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_TRUE(makes->hasFocus());
}

// Tab goes through the grids instead of from cell to cell, and reaches every command of the
// window: the menu, the status line's links. A grid tabbed into takes no row yet; the first Down
// takes the first row.
TEST_F(PagesTest, TabPassesThroughTheGridsAndReachesEveryCommand) {
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    auto* grid = find<QTableView>(kConfigurationGrid);
    find(kMakeList)->setFocus();
    QStringList reached;
    bool gridTookNoRow = false;
    for (int k = 0; k < 40; ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString name = QApplication::focusWidget()->objectName();
        if (!reached.isEmpty() && reached.last() == name)
            continue;  // the links of one label
        reached << name;
        if (name == QLatin1String(kConfigurationGrid))
            gridTookNoRow = !grid->selectionModel()->hasSelection();
    }
    for (const char* name :
         {kMenuSearchButton, kMenuProductLinesButton, kMenuUpdateButton, kMenuFeedbackButton,
          kMenuWebButton, kStatusLine, kConfigurationGrid, kMakeList})
        EXPECT_TRUE(reached.contains(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(gridTookNoRow);
    auto tabTo = [](QWidget* target) {
        for (int k = 0; k < 40 && QApplication::focusWidget() != target; ++k)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), target);
    };
    // Into the grid again: the first Down takes the first row, the next goes on.
    tabTo(grid);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(0, QModelIndex()));
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    // A menu command by the keyboard.
    tabTo(find(kMenuProductLinesButton));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kProductLinesPage));
}

// At 1.5x every grid line is one screen pixel, not one or two by turns.
TEST_F(PagesTest, GridLinesStayEvenAtAFractionalScale) {
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    QWidget* viewport = find<QTableView>(kConfigurationGrid)->viewport();
    const qreal ratio = 1.5;
    QImage image(viewport->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    viewport->render(&image);
    const QRgb line = qRgb(0xDA, 0xDA, 0xDA);
    const int x = int(40 * ratio);  // inside the first column, left of its text
    QList<int> runs;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixel(x, y) != line)
            continue;
        int run = 1;
        while (y + run < image.height() && image.pixel(x, y + run) == line)
            ++run;
        runs << run;
        y += run;
    }
    ASSERT_GE(runs.size(), 4);  // a line under each configuration
    EXPECT_EQ(runs.count(1), runs.size()) << runs.size() << " lines";
}

// Many hits with long codes of the brand: every code whole, no sideways scrolling; before any
// search the header shows its three captions whole, in the list's font.
TEST_F(PagesTest, CrossHitsShowEveryCodeWholeWithoutScrollingSideways) {
    openTab(2);
    auto* list = find<QTreeView>(kCrossList);
    QHeaderView* header = list->header();
    EXPECT_EQ(QFontInfo(header->font()).pixelSize(), 15);
    const int inside = list->width() - 2 * list->frameWidth();
    EXPECT_EQ(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2), inside);
    EXPECT_GE(header->sectionSize(2),
              QFontMetrics(header->font()).horizontalAdvance(QStringLiteral("VEXO")) + 8);

    db::Conn& conn = session->database().connection();
    conn.execute(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 40) "
        "insert into products select 7000 + i, 'VX 2100-0000' || (100 + i), '', '', 'x', "
        "null, null, null, null from n;"
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 40) "
        "insert into cross_codes select 900 + i, 1 + i % 3, 7000 + i, 'RC0YC' from n;"));
    conn.commit();
    ASSERT_EQ(searchCross(QStringLiteral("RC0YC")).size(), 40);
    settle();
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    const QFontMetrics fm(list->font());
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        const QString code = list->model()->index(r, 2).data().toString();
        ASSERT_LE(fm.horizontalAdvance(code) + 8, header->sectionSize(2)) << code.toStdString();
    }
    EXPECT_LE(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2),
              list->viewport()->width());
}

// Each row of the configuration grid is as high as its longest text needs where the style lays
// it out, so nothing is cut with "…"; the grid is in the design's face like the other grids.
TEST_F(PagesTest, ConfigurationRowsGrowToShowTheirWholeText) {
    db::Conn& conn = session->database().connection();
    conn.execute(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 40) "
        "insert into conf_details select 3000 + i, 111, 'Astra I ' || substr('abcdefghijklmnopqrst"
        "uvwxyzabcdefghijklmn', 1, i), '1.4 16V AT ' || substr('ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG"
        "HIJKLMN', 1, i), 90, 66, '', 0, 0 from n;"));
    conn.commit();
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    auto* grid = find<QTableView>(kConfigurationGrid);
    EXPECT_EQ(QFontInfo(grid->font()).family(),
              QFontInfo(find(kProductApplicabilityGrid)->font()).family());
    const QFontMetrics fm(grid->font());
    int checked = 0;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        grid->scrollTo(grid->model()->index(r, 0));
        for (int c : {1, 3}) {
            const QModelIndex index = grid->model()->index(r, c);
            QStyleOptionViewItem option;
            option.initFrom(grid->viewport());
            option.font = grid->font();
            option.rect = grid->visualRect(index).adjusted(4, 0, -4, 0);
            option.text = index.data().toString();
            option.features = QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasDisplay;
            const QRect room =
                grid->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, grid);
            const int needed =
                fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, option.text)
                    .height();
            EXPECT_LE(needed, room.height()) << option.text.toStdString();
            ++checked;
        }
    }
    EXPECT_GE(checked, 80);
}

TEST_F(PagesTest, DatabaseErrorReachesTheStandardBoxAndPageKeepsItsState) {
    ASSERT_EQ(searchCodes(QStringLiteral("VX")).size(), 6);
    session->database().connection().execute(QStringLiteral("drop table prod_groups"));
    BoxRecorder rec;
    clickRow(find<QListView>(kCodeList), 1);
    ASSERT_FALSE(rec.boxes.empty());
    EXPECT_EQ(rec.boxes[0].caption, QStringLiteral("Каталог VEXO"));
    EXPECT_TRUE(rec.boxes[0].text.contains(QStringLiteral("prod_groups")));
    EXPECT_EQ(column(kCodeList, 0).size(), 6);
}

}  // namespace
