// Codes as people type them: when a code search finds nothing, similar codes are offered under a
// heading nobody takes for a hit, and choosing one does what choosing a hit does.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include "DesignNames.h"
#include "MainWindowFixture.h"

using namespace vexo;
using namespace vexo::test;
using namespace vexo::test::names;

namespace {

const QString kHeading = QStringLiteral("Похожие артикулы:");

// Key by key, Cyrillic letters too (a Russian layout left on), as the keyboard sends them.
void typeKeys(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        const auto key = Qt::Key(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, w, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, key, QString(c), Qt::NoModifier);
    }
}

class SimilarCodesTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // A competitor code with a "/", which people leave out.
        openWindow(QStringLiteral("insert into cross_codes values (5, 3, 503, 'W 140/53')"));
    }
    void openTab(int index) {
        auto* tabs = find<QTabWidget>(kSearchTabs);
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                          tabs->tabBar()->tabRect(index).center());
    }
    // Types the code key by key into a search's input and presses Enter.
    void search(const char* input, const QString& code) {
        auto* edit = find<QLineEdit>(input);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        typeKeys(edit, code);
        EXPECT_EQ(edit->text(), code);
        QTest::keyClick(edit, Qt::Key_Return);
        settle();
    }
    QStringList rows(const char* list, int column = 0) {
        return columnTexts(find<QAbstractItemView>(list), column);
    }
};

TEST_F(SimilarCodesTest, OwnCodesTypedAsPeopleTypeThemAreOfferedAndOpen) {
    openTab(1);
    struct Case {
        const char* typed;
        const char* offered;
    };
    // "Х" and "в" below are Cyrillic: they look like Latin X and B.
    for (const Case& c :
         {Case{"vx100", "VX-100"}, Case{"VХ 200", "VX-200"}, Case{"vхв.600", "VXB-600"}}) {
        SCOPED_TRACE(c.typed);
        search(kCodeInput, QString::fromUtf8(c.typed));
        EXPECT_EQ(find<QLabel>(kCodeCountLabel)->text(), QStringLiteral("Найдено продуктов: 0"));
        EXPECT_EQ(rows(kCodeList), QStringList({kHeading, QString::fromUtf8(c.offered)}));
        auto* list = find<QListView>(kCodeList);
        // The heading cannot be chosen: a click on it shows no card.
        clickRow(list, 0);
        EXPECT_FALSE(find(kCodeCardLink)->isVisible());
        clickRow(list, 1);
        EXPECT_EQ(find<QLabel>(kCodeCardCode)->text(), QString::fromUtf8(c.offered));
        EXPECT_TRUE(find(kCodeCardLink)->isVisible());
    }
    // Enter on a similar code opens its page, as on a hit.
    auto* list = find<QListView>(kCodeList);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kProductPage));
}

TEST_F(SimilarCodesTest, ACodeThatMatchesOffersNothingMoreThanToday) {
    openTab(1);
    search(kCodeInput, QStringLiteral("VX-1"));
    EXPECT_EQ(rows(kCodeList), QStringList({QStringLiteral("VX-100")}));
    search(kCodeInput, QStringLiteral("zzz"));  // nothing similar either
    EXPECT_TRUE(rows(kCodeList).isEmpty());
    EXPECT_EQ(find<QLabel>(kCodeCountLabel)->text(), QStringLiteral("Найдено продуктов: 0"));
    openTab(2);
    search(kCrossInput, QStringLiteral("gdb 1330"));
    EXPECT_EQ(rows(kCrossList, 0),
              QStringList({QStringLiteral("GDB,1330"), QStringLiteral("gdb:1330")}));
}

TEST_F(SimilarCodesTest, ACompetitorCodeWithoutItsSlashIsOfferedWithItsBrand) {
    openTab(2);
    search(kCrossInput, QStringLiteral("w14053"));
    EXPECT_EQ(find<QLabel>(kCrossCountLabel)->text(), QStringLiteral("Найдено продуктов: 0"));
    EXPECT_EQ(rows(kCrossList, 0), QStringList({kHeading, QStringLiteral("W 140/53")}));
    EXPECT_EQ(rows(kCrossList, 1), QStringList({QString(), QStringLiteral("ATE")}));
    EXPECT_EQ(rows(kCrossList, 2), QStringList({QString(), QStringLiteral("VX%300")}));
    EXPECT_TRUE(find<QTreeView>(kCrossList)->isFirstColumnSpanned(0, QModelIndex()));
    clickRow(find<QTreeView>(kCrossList), 1);
    EXPECT_EQ(find<QLabel>(kCrossCardCode)->text(), QStringLiteral("VX%300"));
}

// Searching as you type offers them the same way.
TEST_F(SimilarCodesTest, SearchingAsYouTypeOffersThemToo) {
    openTab(1);
    auto* edit = find<QLineEdit>(kCodeInput);
    edit->setFocus();
    typeKeys(edit, QStringLiteral("vх100"));  // a Cyrillic "х"
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows(kCodeList).size() == 2; }, 5000));
    EXPECT_EQ(rows(kCodeList), QStringList({kHeading, QStringLiteral("VX-100")}));
}

}  // namespace
