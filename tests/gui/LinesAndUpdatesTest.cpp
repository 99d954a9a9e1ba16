#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "CatalogueFixture.h"
#include "TestSupport.h"
#include "app/MainForm.h"
#include "core/MainWindowEvents.h"
#include "pages/CopyMenu.h"
#include "pages/ImageForm.h"
#include "pages/ProductLinesPage.h"
#include "pages/ProductPage.h"
#include "pages/UpdateResultsPage.h"
#include "ui/MessageBox.h"

using namespace vexo;
using vexo::app::TMainForm;
using vexo::ui::MessageBox;

namespace {

class LinesAndUpdatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("XDG_DATA_HOME", dir.file(QStringLiteral("home")).toUtf8());
        test::makeFixtureCatalogue(dir.file(QStringLiteral("vexo.db")));
    }
    void open(const QString& extraSql = {}) {
        if (!extraSql.isEmpty()) {
            db::Conn c;
            c.setDatabase(dir.file(QStringLiteral("vexo.db")));
            c.connect();
            c.execute(extraSql);
            c.commit();
        }
        TMainForm::Options o;
        o.programDir = dir.path();
        o.programDirWritable = true;
        form = std::make_unique<TMainForm>(o);
        form->show();
    }
    // Answers every box with `answer` and keeps what was asked.
    void answer(QMessageBox::StandardButton a) {
        MessageBox::setHook([this, a](const MessageBox::Request& r) {
            boxes.push_back(r);
            return a;
        });
    }
    void TearDown() override { MessageBox::clearHook(); }
    int checked(int id) {
        db::Query q(form->Conn);
        q.setSql(QStringLiteral("select checked from updates where id = :id"));
        q.bindInt(0, id);
        q.open();
        return q.asInt(QStringLiteral("checked"));
    }
    QStringList gridRows() {
        auto* g = form->updateResults->UpdateResultGrid;
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r) {
            QString line = g->item(r, 0) ? g->item(r, 0)->text() : QString();
            if (g->columnSpan(r, 0) == 1 && g->item(r, 1))
                line += QLatin1Char('|') + g->item(r, 1)->text();
            out << line;
        }
        return out;
    }

    test::TempDir dir;
    std::unique_ptr<TMainForm> form;
    std::vector<MessageBox::Request> boxes;
};

const QString kSnapshotAll = QStringLiteral(
    "CREATE TABLE _m_products (id INTEGER, name VARCHAR(50));"
    "insert into _m_products select id, name from products;");

TEST_F(LinesAndUpdatesTest, ProductLinesListAndDetails) {
    const QImage pic = [] {
        QImage i(8, 8, QImage::Format_RGB32);
        i.fill(Qt::red);
        return i;
    }();
    QDir(dir.path()).mkpath(QStringLiteral("lines"));
    ASSERT_TRUE(pic.save(dir.file(QStringLiteral("lines/red.png"))));
    open(
        QStringLiteral("update prod_groups set description_long = '<p>t</p><img "
                       "src=\"lines/red.png\">' where id = 20;"
                       "insert into prod_groups values (40, 'Амортизаторы', 'А', 'd', '', '', 77);"
                       "insert into images values (77, x'00112233');"));  // does not decode
    auto* page = form->productLines;
    auto* grid = page->ProdListGrid;
    // Listed by name; the group with an empty long name is left out.
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(0, 1)->text(),
              QStringLiteral("<a href=\"40\"><font size=\"14\">Амортизаторы</font></a><br><br>d"));
    EXPECT_EQ(
        grid->item(1, 1)->text(),
        QStringLiteral("<a href=\"10\"><font size=\"14\">Колодки</font></a><br><br><b>d</b>"));
    EXPECT_EQ(grid->rowHeight(0), 149);
    EXPECT_FALSE(
        grid->item(0, 0)->data(pages::HtmlTableGrid::kPictureRole).isValid());  // undecodable
    EXPECT_TRUE(grid->item(1, 0)->data(pages::HtmlTableGrid::kPictureRole).isValid());

    page->ProdListGridAnchorClick(QStringLiteral("20"));
    EXPECT_EQ(page->ProdAboutPageControl->currentWidget(), page->ProdAboutDetails);
    EXPECT_EQ(page->DBText4->text(), QStringLiteral("Фильтры"));
    EXPECT_FALSE(page->ProdAboutImage->isVisibleTo(page->ProdAboutDetails));  // no picture
    EXPECT_FALSE(page->ProdAboutDetail2->isVisibleTo(page->ProdAboutDetails));
    EXPECT_EQ(page->ProdAboutDetail2->text(), QStringLiteral("p2"));
    // The relative reference resolves against the program folder; the network is never asked.
    const QVariant img = page->ProdHTML->loadResource(QTextDocument::ImageResource,
                                                      QUrl(QStringLiteral("lines/red.png")));
    EXPECT_TRUE(img.isValid());
    EXPECT_FALSE(page->ProdHTML
                     ->loadResource(QTextDocument::ImageResource,
                                    QUrl(QStringLiteral("http://127.0.0.1:9/x.png")))
                     .isValid());
    page->ProdListGridAnchorClick(QStringLiteral("10"));
    EXPECT_TRUE(page->ProdAboutImage->isVisibleTo(page->ProdAboutDetails));
    page->JvLinkLabel3LinkClick();
    EXPECT_EQ(page->ProdAboutPageControl->currentWidget(), page->ProdAboutList);
}

TEST_F(LinesAndUpdatesTest, StatusLineShowsTheLatestDataDate) {
    const QString proxy = QStringLiteral(
        "<a href=\"proxy_settings\"><font color=\"#FFFFFF\"><u>Настройка proxy</u></font></a>");
    auto date = [](const char* d) {
        return QStringLiteral(
                   "Версия базы данных от <a href=\"db_log\"><font color=\"#FFFFFF\"><i><u>") +
               QString::fromLatin1(d) + QStringLiteral("</u></i></font></a>  |  ");
    };
    open();
    EXPECT_EQ(form->UpdateInfoLabel->text(), proxy);
    form->Conn.execute(
        QStringLiteral("insert into updates (entry_date, hash, type_id, ver_ts) values "
                       "('2026-01-01 10:00:00', 'a', 1, 1700049600);"
                       "insert into updates (entry_date, hash, type_id, ver_ts) values "
                       "('2026-01-02 10:00:00', 'b', 3, 1710504000);"
                       "insert into updates (entry_date, hash, type_id, ver_ts) values "
                       "('2026-01-03 10:00:00', 'c', 2, 1720000000);"));
    form->RefreshStatusLine();
    EXPECT_EQ(form->UpdateInfoLabel->text(), date("15.03.2024") + proxy);  // the newer media update
    form->Conn.execute(
        QStringLiteral("insert into updates (entry_date, hash, type_id, ver_ts) values "
                       "('2026-01-04 10:00:00', 'd', 1, 1700049600)"));
    form->RefreshStatusLine();
    EXPECT_EQ(form->UpdateInfoLabel->text(), date("15.11.2023") + proxy);
}

TEST_F(LinesAndUpdatesTest, StartupQuestionOnlyForAnUnseenCatalogueUpdateAndNoMarksIt) {
    open(kSnapshotAll + QStringLiteral("insert into updates (id, entry_date, hash, type_id, "
                                       "ver_ts, checked) values (1, '2026-01-01', 'a', 1, 1, 1);"
                                       "insert into updates (id, entry_date, hash, type_id, "
                                       "ver_ts) values (2, '2026-02-01', 'b', 1, 2);"
                                       "insert into updates (id, entry_date, hash, type_id, "
                                       "ver_ts) values (3, '2026-03-01', 'c', 3, 3);"));
    answer(QMessageBox::No);
    form->Timer1Timer();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("База данных обновлена"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Показать список новых продуктов?"));
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(checked(2), 1);
    form->Timer1Timer();
    EXPECT_EQ(boxes.size(), 1u);  // seen: no question any more
}

TEST_F(LinesAndUpdatesTest, YesShowsTheListWhichMarksTheUpdateSeen) {
    open(kSnapshotAll + QStringLiteral("delete from _m_products where id in (501, 506);"
                                       "insert into updates (id, entry_date, hash, type_id, "
                                       "ver_ts) values (2, '2026-02-01', 'b', 1, 1700049600);"));
    answer(QMessageBox::Yes);
    form->Timer1Timer();
    QCoreApplication::sendPostedEvents(form.get());
    EXPECT_EQ(form->MainPageControl->currentWidget(), form->PageUpdateResult);
    EXPECT_EQ(checked(2), 1);
    EXPECT_EQ(form->updateResults->Label5->text(), QStringLiteral("Новинки VEXO от 15.11.2023"));
    // 501 has two notes in group 10; 506 is in groups 20 and 30 (same name). The order of the
    // two rows of 501 is the database's (the query orders by group and code only).
    QStringList rows = gridRows();
    ASSERT_EQ(rows.size(), 7);
    std::sort(rows.begin() + 1, rows.begin() + 3);
    EXPECT_EQ(rows, QStringList({
                        QStringLiteral("<font size=12>Колодки</font>"),
                        QStringLiteral("<a href=\"501\">VX-100</a>|"),
                        QStringLiteral("<a href=\"501\">VX-100</a>|передние"),
                        QStringLiteral("<font size=12>Фильтры</font>"),
                        QStringLiteral("<a href=\"506\">VXB-600</a>|вариант"),
                        QStringLiteral("<font size=12>Фильтры</font>"),
                        QStringLiteral("<a href=\"506\">VXB-600</a>|салон"),
                    }));
    EXPECT_FALSE(form->updateResults->Label11->isVisibleTo(form->PageUpdateResult));
    // Product page and back: the list is rebuilt and shown again.
    form->updateResults->UpdateResultGridAnchorClick(QStringLiteral("506"));
    EXPECT_EQ(form->MainPageControl->currentWidget(), form->PageProduct);
    EXPECT_TRUE(form->productPage->JvLinkLabel4->isVisibleTo(form->PageProduct));
    form->productPage->JvLinkLabel4LinkClick();
    QCoreApplication::sendPostedEvents(form.get());
    EXPECT_EQ(form->MainPageControl->currentWidget(), form->PageUpdateResult);
    EXPECT_EQ(gridRows().size(), 7);
}

TEST_F(LinesAndUpdatesTest, EmptyListShowsTheNotice) {
    open(kSnapshotAll);
    form->ShowUpdateResults();
    EXPECT_TRUE(form->updateResults->Label11->isVisibleTo(form->PageUpdateResult));
    EXPECT_FALSE(form->updateResults->UpdateResultGrid->isVisibleTo(form->PageUpdateResult));
    EXPECT_EQ(form->updateResults->Label5->text(), QStringLiteral("Новинки VEXO от "));
}

TEST_F(LinesAndUpdatesTest, MissingSnapshotReachesTheStandardBox) {
    open(
        QStringLiteral("insert into updates (id, entry_date, hash, type_id, ver_ts) values (2, "
                       "'2026-02-01', 'b', 1, 1700049600);"));
    answer(QMessageBox::Ok);
    // Through the event loop, as the status line's link does it.
    form->updateResults->UpdateInfoLabelHyperLinkClick(QStringLiteral("db_log"));
    QCoreApplication::sendPostedEvents(form.get());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Каталог VEXO"));
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("_m_products")));
    // The page stays as far as it was filled: shown, marked and titled.
    EXPECT_EQ(form->MainPageControl->currentWidget(), form->PageUpdateResult);
    EXPECT_EQ(checked(2), 1);
    EXPECT_EQ(form->updateResults->Label5->text(), QStringLiteral("Новинки VEXO от 15.11.2023"));
}

TEST_F(LinesAndUpdatesTest, CopyMenuCopiesWholeGridAndTheShownPicture) {
    open();
    form->ShowProduct(501, false);
    auto* menu = form->copyMenu;
    menu->setPopupComponent(form->findChild<QWidget*>(QStringLiteral("ResultGrid4")));
    menu->N1->trigger();
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);  // header and both rows, not only the selected one
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Марка\tМодель")));

    QTest::mouseClick(form->productPage->ProdImage2, Qt::LeftButton);
    menu->setPopupComponent(form->productPage->ProdImageBig);
    menu->N1->trigger();
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.width(), 50);  // the second fixture picture
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());

    menu->setPopupComponent(form->findChild<QWidget*>(QStringLiteral("DBText3")));
    menu->N1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("VX-100 Колодки передние"));
    EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("ResultGrid2"))->contextMenuPolicy(),
              Qt::DefaultContextMenu);
}

TEST_F(LinesAndUpdatesTest, ImageWindowClosesOnEscapeAndKeepsItsMinimum) {
    open();
    form->ShowProduct(501, false);
    QTest::mouseClick(form->productPage->ProdImage3, Qt::LeftButton);
    QSize size, minimum, shown;
    QString caption;
    bool closed = false;
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<pages::TImageForm*>(form->ImageWindow.data());
        ASSERT_NE(w, nullptr);
        size = w->size();
        caption = w->windowTitle();
        shown = w->DBImage1->image().size();
        w->resize(100, 100);
        minimum = w->size();
        QTest::keyClick(w, Qt::Key_Escape);
        closed = !w->isVisible();
    });
    form->productPage->ProdImageShow();
    EXPECT_TRUE(closed);
    EXPECT_EQ(size, QSize(800, 600));
    EXPECT_EQ(minimum, QSize(300, 300));
    EXPECT_EQ(caption, QStringLiteral("Изображение: VX-100 Колодки передние"));
    EXPECT_EQ(shown, QSize(60, 30));  // the picture the large view showed
}

}  // namespace
