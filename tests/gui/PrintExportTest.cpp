// The product page printed and saved as PDF (read back with pdftotext), and the grids saved as
// CSV, driven with the keyboard and the context menu on the real main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "DesignNames.h"
#include "MainWindowFixture.h"
#include "pages/widgets/GridExport.h"
#include "ui/FileDialog.h"

using namespace vexo;
using namespace vexo::test;
using namespace vexo::test::names;

namespace {

// 80 more configurations for product VX-100, so that its applicability runs over several pages.
const QString kLongApplicability = QStringLiteral(
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 80)"
    " insert into conf_details select 2000 + i, 111, printf('ДВС-%03d', i), 'мод', 90, 66, '',"
    " 0, 0 from n;"
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 80)"
    " insert into prod_conf_group select 100 + i, 501, 10, 2000 + i, printf('поз %03d', i)"
    " from n;");

QString pdfText(const QString& path, int page = 0) {
    QStringList args;
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    args << path << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    EXPECT_TRUE(p.waitForFinished(30000)) << "pdftotext (poppler-utils) did not run";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class PrintExportTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ui::setSaveFileHook([this](const QString& caption, const QString& proposed) {
            asked << caption + QLatin1Char('|') + QFileInfo(proposed).fileName();
            proposedFolders << QFileInfo(proposed).absolutePath();
            return saveTo;
        });
    }
    void TearDown() override {
        ui::setSaveFileHook({});
        MainWindowTest::TearDown();
    }
    QByteArray readFile(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }

    QString saveTo;
    QStringList asked;
    QStringList proposedFolders;
};

TEST_F(PrintExportTest, PdfHoldsHeadingDetailsAndEveryApplicabilityRow) {
    openWindow(kLongApplicability);
    openProductByCode(QStringLiteral("VX-100"));
    saveTo = dir.file(QStringLiteral("out.pdf"));
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(asked, QStringList(QStringLiteral("Сохранить в PDF|VX-100.pdf")));
    ASSERT_TRUE(readFile(saveTo).startsWith("%PDF"));

    const QString text = pdfText(saveTo);
    for (const char* expected : {"VX-100 Колодки передние", "Применимость детали VX-100",
                                 "250 x 60 мм", "Комплект 4 шт.", "Марка", "ВАЗ-11183"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // Every row, each once, however many pages the table takes.
    for (int i = 1; i <= 80; ++i) {
        const QString engine = QStringLiteral("ДВС-%1").arg(i, 3, 10, QLatin1Char('0'));
        EXPECT_EQ(text.count(engine), 1) << engine.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("поз %1").arg(i, 3, 10, QLatin1Char('0'))), 1);
    }
    // The table's header repeats on the following page.
    EXPECT_TRUE(pdfText(saveTo, 2).contains(QStringLiteral("Модель")));
}

TEST_F(PrintExportTest, PdfThatCannotBeWrittenSaysSoAndCancelWritesNothing) {
    BoxRecorder rec;
    openWindow();
    openProductByCode(QStringLiteral("VX-100"));
    saveTo.clear();  // the user cancels the dialog
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(rec.boxes.empty());

    saveTo = dir.file(QStringLiteral("no/such/folder/out.pdf"));
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(rec.boxes.size(), 1u);
    // What failed, and why.
    EXPECT_TRUE(rec.boxes[0].text.startsWith(QStringLiteral("Не удалось сохранить файл ") + saveTo +
                                             QStringLiteral("\nТакой папки нет.")))
        << rec.boxes[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(saveTo));
}

TEST_F(PrintExportTest, PrintPreviewFromTheKeysAndBothCommandsFromThePageMenu) {
    openWindow();
    openProductByCode(QStringLiteral("VX-100"));
    QString title;
    QTimer::singleShot(0, [&title] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), QString::fromLatin1(kPrintPreview));
        title = w->windowTitle();
        static_cast<QDialog*>(w)->reject();
    });
    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(title, QStringLiteral("Печать: VX-100 Колодки передние"));

    // A right click on the page (here its applicability heading) offers print and PDF.
    QStringList items;
    QTimer::singleShot(0, [&items] {
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            items << a->text();
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    saveTo = dir.file(QStringLiteral("menu.pdf"));
    rightClick(find(kProductApplicabilityHeading), QPoint(5, 5));
    settle();
    EXPECT_EQ(items, QStringList({QStringLiteral("Печать…\tCtrl+P"),
                                  QStringLiteral("Сохранить в PDF…\tCtrl+Shift+S"),
                                  QStringLiteral("Добавить в список клиента")}));
    EXPECT_TRUE(pdfText(saveTo).contains(QStringLiteral("Применимость детали VX-100")));

    // Elsewhere the keys do nothing.
    asked.clear();
    clickLink(find<QLabel>(kProductBackToSearchLink));
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(asked.isEmpty());
}

TEST(CsvText, QuotesWhatASpreadsheetMightSplitWithBomAndCrlf) {
    const QByteArray csv = pages::csvText({{QStringLiteral("Марка"), QStringLiteral("a;b")},
                                           {QStringLiteral("say \"hi\""), QStringLiteral("x\ny")},
                                           {QString(), QStringLiteral("1.6")}});
    EXPECT_EQ(
        csv,
        QByteArray("\xEF\xBB\xBF") +
            QStringLiteral("Марка;\"a;b\"\r\n\"say \"\"hi\"\"\";\"x\ny\"\r\n;1.6\r\n").toUtf8());
}

TEST(CsvText, CellsASpreadsheetWouldEvaluateAreSavedAsText) {
    const struct {
        QString cell;
        QString field;  // as it lands in the file
    } cases[] = {
        {QStringLiteral("=HYPERLINK(\"http://x.example/\";\"VX-100\")"),
         QStringLiteral("\"'=HYPERLINK(\"\"http://x.example/\"\";\"\"VX-100\"\")\"")},
        {QStringLiteral("=1+1"), QStringLiteral("'=1+1")},
        {QStringLiteral("+7-cmd|' /C calc'!A0"), QStringLiteral("'+7-cmd|' /C calc'!A0")},
        {QStringLiteral("-2+3"), QStringLiteral("'-2+3")},
        {QStringLiteral("@SUM(A1:A2)"), QStringLiteral("'@SUM(A1:A2)")},
        {QStringLiteral("\t=1+1"), QStringLiteral("\"'\t=1+1\"")},
        // Where a spreadsheet splits at commas or tabs, nothing splits off to start a formula.
        {QStringLiteral("VX-100,=1+1"), QStringLiteral("\"VX-100,=1+1\"")},
        {QStringLiteral("VX-100\t@SUM(A1)"), QStringLiteral("\"VX-100\t@SUM(A1)\"")},
        {QStringLiteral("=1,2"), QStringLiteral("\"'=1,2\"")},
        {QStringLiteral("\r=1+1"), QStringLiteral("\"'\r=1+1\"")},
        {QStringLiteral("-1.5.2"), QStringLiteral("'-1.5.2")},
        {QStringLiteral("-1e5"), QStringLiteral("'-1e5")},
        {QStringLiteral("-.5"), QStringLiteral("'-.5")},
        {QStringLiteral("+"), QStringLiteral("'+")},
        {QStringLiteral("-١٢"), QStringLiteral("'-١٢")},  // digits, but not ASCII ones
        {QStringLiteral("-12\n"), QStringLiteral("\"'-12\n\"")},
        // Plain numbers and the grids' dash for "none" stay as they are.
        {QStringLiteral("-1.5"), QStringLiteral("-1.5")},
        {QStringLiteral("-1,5"), QStringLiteral("\"-1,5\"")},
        {QStringLiteral("+7"), QStringLiteral("+7")},
        {QStringLiteral("-40"), QStringLiteral("-40")},
        {QStringLiteral("-"), QStringLiteral("-")},
        {QStringLiteral("VX-100 = VX-101"), QStringLiteral("VX-100 = VX-101")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell.toStdString());
        EXPECT_EQ(pages::csvText({{c.cell, QStringLiteral("x")}}),
                  QByteArray("\xEF\xBB\xBF") + (c.field + QStringLiteral(";x\r\n")).toUtf8());
        // The clipboard takes the text as it is.
        EXPECT_EQ(pages::tabText({{c.cell, QStringLiteral("x")}}), c.cell + QStringLiteral("\tx"));
    }
}

TEST_F(PrintExportTest, GridsSaveWhatTheyShowInTheOrderShown) {
    openWindow();
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    auto* grid = find<QTableView>(kConfigurationGrid);
    QHeaderView* h = grid->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(5) + 5, h->height() / 2));
    clickRow(grid, 0);
    saveTo = dir.file(QStringLiteral("conf.csv"));
    QTest::keyClick(grid, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(asked, QStringList(QStringLiteral("Сохранить таблицу|Конфигурации Lada.csv")));
    const QByteArray bytes = readFile(saveTo);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 6);  // header, four configurations, and the last line end
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Марка;Модель;")));
    // Sorted by horsepower as shown: "-" (none), 83, 87, 122.
    QStringList power;
    for (int i = 1; i <= 4; ++i)
        power << lines[i].split(QLatin1Char(';')).value(5);
    EXPECT_EQ(power, QStringList({QStringLiteral("-"), QStringLiteral("83"), QStringLiteral("87"),
                                  QStringLiteral("122")}));
    // The year as a value, without the grid's leading blank.
    for (const QString& line : lines.mid(1, 4))
        EXPECT_FALSE(line.contains(QStringLiteral("; "))) << line.toStdString();

    // The products of a configuration (a tree) save their rows too.
    QTest::keyClick(grid, Qt::Key_Return);
    auto* products = find<QTreeWidget>(kConfigurationProductsGrid);
    ASSERT_TRUE(products->isVisible());
    saveTo = dir.file(QStringLiteral("products.csv"));
    QTest::keyClick(products, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(asked.last(), QStringLiteral("Сохранить таблицу|Товары Lada.csv"));
    // The first configuration by horsepower, 1.6 16V, has VX-200 and VXB-600: a header, and
    // each product with its group in a column of its own, as plain text.
    const QString text = QString::fromUtf8(readFile(saveTo).mid(3));
    EXPECT_EQ(
        text.split(QStringLiteral("\r\n")),
        QStringList({QStringLiteral("Группа;Артикул;Примечание"), QStringLiteral("Колодки;VX-200;"),
                     QStringLiteral("Фильтры;VXB-600;вариант"), QString()}));
}

// The export is offered in a grid's context menu with its key, not in a tooltip over the rows.
TEST_F(PrintExportTest, AGridsMenuOffersTheExportAndNothingCoversItsRows) {
    openWindow();
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    auto* grid = find<QTableView>(kConfigurationGrid);
    for (const char* name : {kConfigurationGrid, kChosenConfigurationGrid,
                             kConfigurationProductsGrid, kCodeApplicabilityGrid})
        EXPECT_TRUE(find(name)->toolTip().isEmpty()) << name;
    QStringList items;
    QTimer::singleShot(0, [&items] {
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            items << a->text() + QLatin1Char('|') + a->shortcut().toString();
        QTest::keyClick(menu, Qt::Key_Up);  // the last entry
        QTest::keyClick(menu, Qt::Key_Return);
    });
    saveTo = dir.file(QStringLiteral("menu.csv"));
    rightClick(grid->viewport(), grid->visualRect(grid->model()->index(0, 1)).center());
    settle();
    EXPECT_EQ(items, QStringList({QStringLiteral("Копировать|"), QStringLiteral("|"),
                                  QStringLiteral("Сохранить таблицу в файл CSV…|Ctrl+E")}));
    EXPECT_EQ(asked, QStringList(QStringLiteral("Сохранить таблицу|Конфигурации Lada.csv")));
    EXPECT_TRUE(QFile::exists(saveTo));
}

// A save starts in the user's documents folder, or the folder saved into last, never in the
// program's; printing to a PDF file proposes the same.
TEST_F(PrintExportTest, SavesStartInTheDocumentsOrTheLastFolderUsed) {
    const QByteArray home = qgetenv("HOME");
    const QString user = dir.file(QStringLiteral("user"));
    QDir().mkpath(user);
    qputenv("HOME", user.toUtf8());
    openWindow();
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    auto* grid = find<QTableView>(kConfigurationGrid);
    const QString out = dir.file(QStringLiteral("out"));
    QDir().mkpath(out);
    saveTo = out + QStringLiteral("/conf.csv");
    QTest::keyClick(grid, Qt::Key_E, Qt::ControlModifier);  // no documents folder: home
    QDir().mkpath(user + QStringLiteral("/Documents"));
    QTest::keyClick(grid, Qt::Key_E, Qt::ControlModifier);  // the folder used last
    QDir(out).removeRecursively();
    saveTo.clear();
    QTest::keyClick(grid, Qt::Key_E, Qt::ControlModifier);  // gone: the documents
    EXPECT_EQ(proposedFolders, QStringList({user, out, user + QStringLiteral("/Documents")}));

    openProductByCode(QStringLiteral("VX-100"));
    QString printToFile;
    QTimer::singleShot(0, [&printToFile] {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        printToFile = preview->printer()->outputFileName();
        preview->reject();
    });
    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(printToFile, user + QStringLiteral("/Documents/VX-100.pdf"));
    qputenv("HOME", home);
}

// The folder saved into last is where the next save starts, in the next run too.
TEST_F(PrintExportTest, TheLastFolderSavedIntoIsKeptAcrossRuns) {
    openWindow();
    const QString folder = dir.file(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(folder));
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    saveTo = folder + QStringLiteral("/conf.csv");
    QTest::keyClick(find(kConfigurationGrid), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(QFile::exists(saveTo));
    reopenWindow();
    EXPECT_EQ(ui::saveFolder(), QFileInfo(folder).absoluteFilePath());
}

}  // namespace
