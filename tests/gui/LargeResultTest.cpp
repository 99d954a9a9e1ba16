// A long result (a make's many configurations, a code that many products contain) shows its
// first screenful at once and the rest when the reader has read it: it then holds exactly the
// rows, count and order of the whole result, and sorting, export and the keyboard act on the
// whole result even when they come before the rest has arrived.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <functional>

#include "DesignNames.h"
#include "MainWindowFixture.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueReader.h"
#include "pages/widgets/DataGrid.h"
#include "pages/widgets/ItemRoles.h"
#include "pages/widgets/PartialResult.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

using namespace vexo;
using namespace vexo::test;
using namespace vexo::test::names;

namespace {

// 400 more configurations of Lada Granta 1.6 (powers 0 to 199, twice) and 300 more products
// whose codes contain "VX1-".
const QString kLongResults = QStringLiteral(
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 400)"
    " insert into conf_details select 3000 + i, 111, printf('ДВС-%03d', i), 'мод', i % 200,"
    " 66, '', 0, 0 from n;"
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300)"
    " insert into products select 1000 + i, printf('VX1-%03d', 301 - i), '', '', 'Деталь',"
    " NULL, NULL, NULL, NULL from n;");

class LargeResultTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        openWindow(kLongResults);
        ui::setSaveFileHook([this](const QString&, const QString&) { return saveTo; });
        saveTo = dir.file(QStringLiteral("rows.csv"));
    }
    void TearDown() override {
        ui::setSaveFileHook({});
        MainWindowTest::TearDown();
    }
    catalogue::CatalogueReader& reader() { return session->reader(); }
    pages::DataGrid* grid() { return find<pages::DataGrid>(kConfigurationGrid); }
    // The ids of the grid's rows in the order shown.
    QList<int> shownIds() {
        QList<int> ids;
        // The id of each row as the grid's items carry it.
        for (int r = 0; r < grid()->model()->rowCount(); ++r)
            ids << grid()->model()->index(r, 0).data(pages::IdRole).toInt();
        return ids;
    }
    // The whole listing, as the statement gives it.
    QList<int> wholeIds() {
        QList<int> ids;
        for (const auto& row : session->catalogue().configurations(catalogue::Scope::Make, 1))
            ids << row.id;
        return ids;
    }
    QStringList savedLines() {
        QFile f(saveTo);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"));
        lines.removeLast();  // after the last line end
        return lines;
    }
    void openCodeTab() {
        auto* tabs = find<QTabWidget>(kSearchTabs);
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    }
    // What the window shows: its backing store, as the screen has it.
    QImage onScreen() { return window->screen()->grabWindow(window->winId()).toImage(); }
    QString saveTo;
};

TEST_F(LargeResultTest, AListingShownInPartEndsWithEveryRowInTheStatementsOrder) {
    const QList<int> whole = wholeIds();
    ASSERT_EQ(whole.size(), 404);
    reader().pause();  // the rest cannot arrive yet
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    EXPECT_TRUE(grid()->isPartial());
    EXPECT_EQ(shownIds(), whole.mid(0, pages::kFirstScreenRows));
    settle();  // the first screenful painted
    reader().resume();
    reader().settle();
    settle();
    EXPECT_FALSE(grid()->isPartial());
    EXPECT_EQ(shownIds(), whole);
    // Once the rest is in, the scroll bar reaches the whole listing's end, and what the window
    // shows is what a full repaint shows.
    EXPECT_EQ(grid()->verticalScrollBar()->maximum(),
              grid()->verticalHeader()->length() - grid()->viewport()->height());
    const QImage painted = onScreen();
    window->repaint();
    EXPECT_EQ(onScreen(), painted);
    // A short listing is whole at once.
    choose(find<QComboBox>(kModelList), QStringLiteral("Niva"));
    EXPECT_FALSE(grid()->isPartial());
    EXPECT_EQ(grid()->model()->rowCount(), 1);
}

TEST_F(LargeResultTest, SortExportAndKeysBeforeTheRestActOnTheWholeListing) {
    const QList<int> whole = wholeIds();
    enum class Then { Sorted, Saved, AtTheEnd };
    struct Case {
        const char* name;
        std::function<void()> act;
        Then then;
    };
    const Case cases[] = {
        {"a click on a header sorts the whole listing",
         [this] {
             QHeaderView* h = grid()->horizontalHeader();
             QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                               QPoint(h->sectionViewportPosition(5) + 5, h->height() / 2));
         },
         Then::Sorted},
        {"the export saves the whole listing",
         [this] { QTest::keyClick(grid(), Qt::Key_E, Qt::ControlModifier); }, Then::Saved},
        {"Ctrl+End goes to the whole listing's last row",
         [this] {
             grid()->setFocus();
             QTest::keyClick(grid(), Qt::Key_End, Qt::ControlModifier);
         },
         Then::AtTheEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(saveTo);
        choose(find<QComboBox>(kMakeList), QStringLiteral("Выбор"));
        reader().pause();
        choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
        ASSERT_TRUE(grid()->isPartial());
        c.act();
        EXPECT_FALSE(grid()->isPartial());
        QList<int> shown = shownIds();
        switch (c.then) {
            case Then::Sorted: {
                // By horsepower: every row of the whole listing, once, in the order of power.
                QList<int> power;
                for (int r = 0; r < grid()->model()->rowCount(); ++r)
                    power << grid()->model()->index(r, 5).data().toString().toInt();
                EXPECT_TRUE(std::is_sorted(power.begin(), power.end()));
                QList<int> sortedWhole = whole;
                std::sort(shown.begin(), shown.end());
                std::sort(sortedWhole.begin(), sortedWhole.end());
                EXPECT_EQ(shown, sortedWhole);
                break;
            }
            case Then::Saved:
                EXPECT_EQ(shown, whole);
                EXPECT_EQ(savedLines().size(), whole.size() + 1);  // the header and every row
                break;
            case Then::AtTheEnd:
                EXPECT_EQ(shown, whole);
                EXPECT_EQ(grid()->currentIndex().row(), whole.size() - 1);
                break;
        }
        // The reader's late answer adds nothing.
        reader().resume();
        reader().settle();
        settle();
        EXPECT_EQ(shownIds().size(), whole.size());
    }
}

TEST_F(LargeResultTest, ACodeSearchShownInPartEndsWithEveryHitAndItsCount) {
    openCodeTab();
    QStringList whole;
    for (const catalogue::CodeHit& h :
         session->catalogue()
             .searchCodes(catalogue::SearchKind::OwnCode, QStringLiteral("VX1-"))
             .hits)
        whole << h.code;
    ASSERT_EQ(whole.size(), 300);
    auto* list = find<QAbstractItemView>(kCodeList);
    auto texts = [list] { return columnTexts(list, 0); };
    auto* count = find<QLabel>(kCodeCountLabel);

    // The rest read by the reader.
    reader().pause();
    type(find<QLineEdit>(kCodeInput), QStringLiteral("VX1-"), true);
    EXPECT_EQ(texts(), whole.mid(0, pages::kFirstScreenRows));
    EXPECT_FALSE(count->isVisible());
    reader().resume();
    reader().settle();
    settle();
    EXPECT_EQ(texts(), whole);
    EXPECT_EQ(whole.first(), QStringLiteral("VX1-001"));
    EXPECT_EQ(whole.last(), QStringLiteral("VX1-300"));
    EXPECT_TRUE(count->isVisible());
    EXPECT_EQ(count->text(), QStringLiteral("Найдено продуктов: 300"));

    // A key on the list before the rest: the whole result first, then the key.
    reader().pause();
    type(find<QLineEdit>(kCodeInput), QStringLiteral("VX1-"), true);
    ASSERT_EQ(list->model()->rowCount(), pages::kFirstScreenRows);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->model()->rowCount(), 300);
    EXPECT_EQ(list->currentIndex().row(), 299);
    EXPECT_EQ(count->text(), QStringLiteral("Найдено продуктов: 300"));
    reader().resume();
    reader().settle();
    settle();
    EXPECT_EQ(list->model()->rowCount(), 300);
}

// The reader cannot read the rest (another program waits to write the file, so that no new read
// may start): the rest is read on the window's connection, which already reads, and the list and
// its count end whole, with no error told.
TEST_F(LargeResultTest, WhenTheReaderFailsTheRestIsReadHereAndCounted) {
    openCodeTab();
    auto* list = find<QAbstractItemView>(kCodeList);
    auto* count = find<QLabel>(kCodeCountLabel);
    reader().pause();
    type(find<QLineEdit>(kCodeInput), QStringLiteral("VX1-"), true);
    ASSERT_EQ(list->model()->rowCount(), pages::kFirstScreenRows);
    ASSERT_FALSE(count->isVisible());

    // A writer that waits for the readers to leave holds the lock that keeps new readers out.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(catalogueFile().toUtf8().constData(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "begin; update products set size = size where id = 501", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "commit", nullptr, nullptr, nullptr), SQLITE_BUSY);
    int told = 0;
    ui::MessageBox::setHook([&](const ui::MessageBox::Request&) {
        ++told;
        return QMessageBox::Ok;
    });
    reader().resume();
    reader().settle();  // fails after its busy wait
    settle();
    EXPECT_EQ(list->model()->rowCount(), 300);
    EXPECT_TRUE(count->isVisible());
    EXPECT_EQ(count->text(), QStringLiteral("Найдено продуктов: 300"));
    EXPECT_EQ(told, 0);
    sqlite3_exec(writer, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

}  // namespace
