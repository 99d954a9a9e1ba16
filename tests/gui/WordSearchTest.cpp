// Finding a part by its words at the counter: offered by the own-code search when the text
// names no code, and as a filter of a configuration's products.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include "DesignNames.h"
#include "MainWindowFixture.h"
#include "pages/widgets/ItemRoles.h"

using namespace vexo;
using namespace vexo::test;
using namespace vexo::test::names;

namespace {

// The row the code list puts above the products it found by their words; it is not a product, so
// every expected list in these tests starts with it and a click on it opens no card.
const QString kHeading = QStringLiteral("Найдено по названию:");
// Row texts for products 501 and 508 as the code list shows them: the code, a space, then the
// description that SetUp gives each product.
const QString kPads = QStringLiteral("VX-100 Колодки тормозные передние");
const QString kTank = QStringLiteral("VX-800 Ёмкость тормозной жидкости");

// Key by key, Cyrillic letters too, as the keyboard sends them.
void typeKeys(QWidget* w, const QString& text) {
    // Each character goes as a press and a release whose key is the upper-case code point, for
    // example 'к' gives the key of 'К'. The event text carries the character itself, so the edit
    // inserts exactly what was typed, in whatever case it was typed.
    for (const QChar c : text) {
        const auto key = Qt::Key(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, w, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, key, QString(c), Qt::NoModifier);
    }
}

// SetUp opens the main window on a catalogue where product 501 has a description and product 508
// (VX-800) is added to configuration group row 9. The third test then finds 508 under the
// "Колодки" heading beside 501 and 502.
class WordSearchTest : public MainWindowTest {
protected:
    void SetUp() override {
        // The base SetUp has to run first, because openWindow depends on the state it prepares.
        MainWindowTest::SetUp();
        openWindow(QStringLiteral(
            "update products set description = 'Колодки тормозные передние' where id = 501;"
            "insert into products values (508, 'VX-800', '', '', 'Ёмкость тормозной жидкости', "
            "NULL, NULL, NULL, NULL);"
            "insert into prod_conf_group values (9, 508, 10, 1001, 'бачок');"));
    }
    // Clicks the centre of the tab's rectangle on the tab bar, so the page changes the way a
    // user's click changes it. Index 1 is the code search that the first two tests use.
    void openTab(int index) {
        auto* tabs = find<QTabWidget>(kSearchTabs);
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                          tabs->tabBar()->tabRect(index).center());
    }
    // Clears the edit with select-all and Backspace, then types the text key by key so the edit
    // reacts as it would to a keyboard. A failed ASSERT here ends only this helper, and the
    // calling test goes on.
    void retype(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        typeKeys(edit, text);
        ASSERT_EQ(edit->text(), text);
    }
    // The texts in column 0 of the code list, heading row included, in display order.
    QStringList codeRows() { return columnTexts(find<QAbstractItemView>(kCodeList), 0); }
};

TEST_F(WordSearchTest, WordsInAnyOrderCaseAndYoFindTheProductAndItsCardOpens) {
    openTab(1);
    auto* edit = find<QLineEdit>(kCodeInput);
    // One entry per search: the typed words and the rows expected under the heading, in display
    // order.
    struct Case {
        const char* typed;
        QList<const QString*> offered;
    };
    // The words match as prefixes in any order and any case. "ЕМК" finds "Ёмкость", because "ё" is
    // read as "е".
    for (const Case& c : {
             Case{"колод пер", {&kPads}},
             Case{"ПЕР Колод", {&kPads}},
             Case{"тормозн ЕМК", {&kTank}},
             Case{"ёмкость", {&kTank}},
             // Both hold the word: by their description, "ё" read as "е".
             Case{"ТорМ", {&kTank, &kPads}},
         }) {
        SCOPED_TRACE(c.typed);
        retype(edit, QString::fromUtf8(c.typed));
        // Return starts the search, and settle lets the list fill before it is read.
        QTest::keyClick(edit, Qt::Key_Return);
        settle();
        QStringList expected{kHeading};
        for (const QString* o : c.offered)
            expected << *o;
        EXPECT_EQ(codeRows(), expected);
        // Products offered by their words are not counted, so the label keeps reporting 0.
        EXPECT_EQ(find<QLabel>(kCodeCountLabel)->text(), QStringLiteral("Найдено продуктов: 0"));
    }
    // The heading cannot be chosen; a product under it shows its card as a hit does.
    auto* list = find<QListView>(kCodeList);
    // After the last case the rows are heading, tank, pads. Row 0 is the heading and shows no
    // card. Row 2 is the pads, and its card shows VX-100.
    clickRow(list, 0);
    EXPECT_FALSE(find(kCodeCardLink)->isVisible());
    clickRow(list, 2);
    EXPECT_EQ(find<QLabel>(kCodeCardCode)->text(), QStringLiteral("VX-100"));
    EXPECT_TRUE(find(kCodeCardLink)->isVisible());
    // Return on the list with a product chosen switches the main pages to the product page.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kProductPage));
}

// With the typing pause switched off, typing alone, without Return, brings the word offer.
// qWaitFor polls it for up to 5000 ms.
TEST_F(WordSearchTest, TypingOffersThemAndACodeShowsWhatItAlwaysShowed) {
    noTypingPause();
    openTab(1);
    auto* edit = find<QLineEdit>(kCodeInput);
    retype(edit, QStringLiteral("жидк тормоз"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return codeRows() == QStringList({kHeading, kTank});
        },
        5000));
    // Two letters are no word to search by; a code is a code.
    for (const char* typed : {"VX-1", "ко"}) {
        retype(edit, QString::fromUtf8(typed));
        QTest::keyClick(edit, Qt::Key_Return);
        settle();
        EXPECT_FALSE(codeRows().contains(kHeading)) << typed;
    }
    EXPECT_EQ(codeRows(), QStringList());
    retype(edit, QStringLiteral("VX-1"));
    QTest::keyClick(edit, Qt::Key_Return);
    settle();
    EXPECT_EQ(codeRows(), QStringList({QStringLiteral("VX-100")}));
}

TEST_F(WordSearchTest, TheFilterNarrowsAConfigurationsProductsAndEscapeClearsIt) {
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    choose(find<QComboBox>(kModelList), QStringLiteral("Granta"));
    choose(find<QComboBox>(kVolumeList), QStringLiteral("1.6"));
    // Row of the configuration whose column 3 reads "1.6 8V". The test double-clicks it twice:
    // once to open its products and again after going back.
    const int row =
        columnTexts(find<QTableView>(kConfigurationGrid), 3).indexOf(QStringLiteral("1.6 8V"));
    doubleClickRow(find<QTableView>(kConfigurationGrid), row);
    auto* grid = find<QTreeWidget>(kConfigurationProductsGrid);
    auto* filter = find<QLineEdit>("ProductFilter");
    ASSERT_TRUE(filter->isVisible());
    // The filter has to carry an accessible name.
    EXPECT_FALSE(filter->accessibleName().isEmpty());
    // What is shown: each group heading with its visible products' ids, in order.
    const auto shown = [grid] {
        QStringList out;
        for (int i = 0; i < grid->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* top = grid->topLevelItem(i);
            if (top->isHidden())
                continue;
            QStringList ids;
            for (int c = 0; c < top->childCount(); ++c) {
                if (!top->child(c)->isHidden())
                    ids << QString::number(top->child(c)->data(1, pages::IdRole).toInt());
            }
            out << top->text(1) + QLatin1Char(':') + ids.join(QLatin1Char(','));
        }
        return out;
    };
    // The headings are compared with the markup the grid stores in them.
    const QString pads = QStringLiteral("<font size=12>Колодки</font>");
    const QString filters = QStringLiteral("<font size=12>Фильтры</font>");
    // The unfiltered picture, with the two "Фильтры" groups kept apart. It is compared again after
    // Escape and after the configuration is reopened.
    const QStringList whole = shown();
    EXPECT_EQ(whole,
              QStringList({pads + QStringLiteral(":501,502,508"), filters + QStringLiteral(":503"),
                           filters + QStringLiteral(":506")}));
    struct Case {
        const char* typed;
        QStringList groups;
    };
    for (const Case& c : {
             // "ТОРМ" matches the descriptions of 501 and 508 but not 502. "салон ФИЛЬ" needs both
             // words, one from the group name and one from the product. "колодки масл" matches
             // nothing, so every group is hidden.
             Case{"ТОРМ", {pads + QStringLiteral(":501,508")}},
             Case{"жидк ёмк", {pads + QStringLiteral(":508")}},
             // A group's name names its products; groups keep their order and headings.
             Case{"фильтр", {filters + QStringLiteral(":503"), filters + QStringLiteral(":506")}},
             Case{"салон ФИЛЬ", {filters + QStringLiteral(":506")}},
             Case{"колодки масл", {}},
         }) {
        SCOPED_TRACE(c.typed);
        retype(filter, QString::fromUtf8(c.typed));
        EXPECT_EQ(shown(), c.groups);
        // While the filter holds text, every group still shown is expanded.
        for (int i = 0; i < grid->topLevelItemCount(); ++i) {
            if (!grid->topLevelItem(i)->isHidden()) {
                EXPECT_TRUE(grid->topLevelItem(i)->isExpanded());
            }
        }
    }
    // Escape empties the filter, brings back the whole list and collapses every group again.
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_TRUE(filter->text().isEmpty());
    EXPECT_EQ(shown(), whole);
    for (int i = 0; i < grid->topLevelItemCount(); ++i)
        EXPECT_FALSE(grid->topLevelItem(i)->isExpanded());

    // Another configuration starts unfiltered.
    retype(filter, QStringLiteral("салон"));
    // The filter is typed into, then the user goes back and reopens the same row, and the filter
    // must come back empty with the whole list shown.
    clickLink(find<QLabel>(kBackToConfigurationsLink));
    doubleClickRow(find<QTableView>(kConfigurationGrid), row);
    EXPECT_TRUE(filter->text().isEmpty());
    EXPECT_EQ(shown(), whole);
}

}  // namespace
