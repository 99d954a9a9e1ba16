#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include "CatalogueFixture.h"
#include "TestSupport.h"
#include "app/MainForm.h"
#include "pages/CodeSearchPages.h"
#include "pages/ProductPage.h"
#include "pages/VehicleSearchPage.h"
#include "ui/MessageBox.h"

using namespace vexo;
using vexo::app::TMainForm;
using vexo::ui::MessageBox;

namespace {

class PagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("XDG_DATA_HOME", dir.file(QStringLiteral("home")).toUtf8());
        test::makeFixtureCatalogue(dir.file(QStringLiteral("vexo.db")));
        TMainForm::Options o;
        o.programDir = dir.path();
        o.programDirWritable = true;
        form = std::make_unique<TMainForm>(o);
        form->show();
        QCoreApplication::processEvents();
    }
    template <class T>
    T* find(const char* name) {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Chooses an item of a list by its text, as the user does.
    void choose(const char* box, const QString& text) {
        auto* c = find<QComboBox>(box);
        const int i = c->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        c->setCurrentIndex(i);
        emit c->activated(i);
    }
    QStringList column(const char* grid, int col) {
        auto* g = find<QTableView>(grid);
        QStringList out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << g->model()->index(r, col).data().toString();
        return out;
    }
    QString currentSheet() {
        return find<QStackedWidget>("SearchResultPageControl")->currentWidget()->objectName();
    }
    QString label(const char* name) { return find<QLabel>(name)->text(); }

    test::TempDir dir;
    std::unique_ptr<TMainForm> form;
};

TEST_F(PagesTest, InitialStateAfterReset) {
    auto* makes = find<QComboBox>("JvComboBox1");
    ASSERT_EQ(makes->count(), 4);
    EXPECT_EQ(makes->itemText(0), QStringLiteral("Выбор"));
    EXPECT_EQ(makes->itemData(0).toInt(), 0);
    EXPECT_EQ(makes->itemText(1), QStringLiteral("Empty"));  // ordered by name
    EXPECT_EQ(makes->itemData(3).toInt(), 1);
    EXPECT_FALSE(find<QComboBox>("JvComboBox2")->isEnabled());
    EXPECT_FALSE(find<QComboBox>("JvComboBox3")->isEnabled());
    EXPECT_EQ(currentSheet(), QStringLiteral("SearchResultSheet1"));
    EXPECT_FALSE(find<QWidget>("SearchBackLink")->isVisible());
    EXPECT_TRUE(label("SearchInfoLabel").isEmpty());
}

TEST_F(PagesTest, MakeOnlyListsAllConfigurationsOfItsModels) {
    choose("JvComboBox1", QStringLiteral("Lada"));
    EXPECT_EQ(currentSheet(), QStringLiteral("SearchResultSheet2"));
    EXPECT_EQ(label("SearchInfoLabel"), QStringLiteral("Lada"));
    QStringList modifs = column("ResultGrid1", 3);
    modifs.sort();
    EXPECT_EQ(modifs, QStringList({QStringLiteral("1.6 16V"), QStringLiteral("1.6 8V"),
                                   QStringLiteral("1.7"), QStringLiteral("1.8 16V")}));
    auto* models = find<QComboBox>("JvComboBox2");
    EXPECT_TRUE(models->isEnabled());
    EXPECT_EQ(models->count(), 3);
    // "Выбор" in the make list returns to the instructions.
    choose("JvComboBox1", QStringLiteral("Выбор"));
    EXPECT_EQ(currentSheet(), QStringLiteral("SearchResultSheet1"));
    EXPECT_TRUE(label("SearchInfoLabel").isEmpty());
}

TEST_F(PagesTest, ModelWithSingleVolumeNarrowsWithoutTheVolumeList) {
    choose("JvComboBox1", QStringLiteral("Lada"));
    choose("JvComboBox2", QStringLiteral("Niva"));
    auto* volumes = find<QComboBox>("JvComboBox3");
    EXPECT_FALSE(volumes->isEnabled());
    EXPECT_EQ(volumes->count(), 0);
    EXPECT_EQ(form->SelectedConfId, 121);
    EXPECT_EQ(label("SearchInfoLabel"), QStringLiteral("Lada - Niva"));
    EXPECT_EQ(column("ResultGrid1", 3), QStringList({QStringLiteral("1.7")}));
}

TEST_F(PagesTest, VolumeNarrowsAndChoiceAgainWidens) {
    choose("JvComboBox1", QStringLiteral("Lada"));
    choose("JvComboBox2", QStringLiteral("Granta"));
    auto* volumes = find<QComboBox>("JvComboBox3");
    EXPECT_TRUE(volumes->isEnabled());
    EXPECT_EQ(volumes->count(), 3);
    EXPECT_EQ(column("ResultGrid1", 3).size(), 3);
    choose("JvComboBox3", QStringLiteral("1.8"));
    EXPECT_EQ(label("SearchInfoLabel"), QStringLiteral("Lada - Granta - 1.8"));
    EXPECT_EQ(column("ResultGrid1", 3), QStringList({QStringLiteral("1.8 16V")}));
    choose("JvComboBox3", QStringLiteral("Выбор"));
    EXPECT_EQ(label("SearchInfoLabel"), QStringLiteral("Lada - Granta"));
    EXPECT_EQ(column("ResultGrid1", 3).size(), 3);
}

TEST_F(PagesTest, PowerZeroShowsDashAndOpenEndShowsStartOnly) {
    choose("JvComboBox1", QStringLiteral("Lada"));
    choose("JvComboBox2", QStringLiteral("Granta"));
    choose("JvComboBox3", QStringLiteral("1.6"));
    const QStringList modif = column("ResultGrid1", 3);
    const int zero = modif.indexOf(QStringLiteral("1.6 16V"));
    const int full = modif.indexOf(QStringLiteral("1.6 8V"));
    ASSERT_GE(zero, 0);
    ASSERT_GE(full, 0);
    EXPECT_EQ(column("ResultGrid1", 5)[zero], QStringLiteral("-"));
    EXPECT_EQ(column("ResultGrid1", 6)[zero], QStringLiteral("-"));
    EXPECT_EQ(column("ResultGrid1", 5)[full], QStringLiteral("87"));
    EXPECT_EQ(column("ResultGrid1", 6)[full], QStringLiteral("64"));
    EXPECT_EQ(column("ResultGrid1", 7)[zero], QStringLiteral(" c 05/2012"));
    EXPECT_EQ(column("ResultGrid1", 7)[full], QStringLiteral(" c 03/2011 по 06/2018"));
}

TEST_F(PagesTest, ConfigurationProductsGroupByIdAndBackLinkRestoresTheList) {
    choose("JvComboBox1", QStringLiteral("Lada"));
    choose("JvComboBox2", QStringLiteral("Granta"));
    choose("JvComboBox3", QStringLiteral("1.6"));
    const int row = column("ResultGrid1", 3).indexOf(QStringLiteral("1.6 8V"));
    form->vehicleSearch->ResultGrid1DblClickCell(row + 1);
    EXPECT_EQ(currentSheet(), QStringLiteral("SearchResultSheet3"));
    EXPECT_TRUE(find<QWidget>("SearchBackLink")->isVisible());
    EXPECT_EQ(column("ResultGrid2", 3), QStringList({QStringLiteral("1.6 8V")}));
    auto* grid = find<QTreeWidget>("ProdResultGrid");
    // Колодки (10), Фильтры (20), Фильтры (30): same name, other id, own heading.
    ASSERT_EQ(grid->topLevelItemCount(), 3);
    EXPECT_EQ(grid->topLevelItem(0)->text(1), QStringLiteral("<font size=12>Колодки</font>"));
    EXPECT_EQ(grid->topLevelItem(1)->text(1), QStringLiteral("<font size=12>Фильтры</font>"));
    EXPECT_EQ(grid->topLevelItem(2)->text(1), QStringLiteral("<font size=12>Фильтры</font>"));
    EXPECT_EQ(grid->topLevelItem(0)->childCount(), 2);
    EXPECT_FALSE(grid->topLevelItem(0)->isExpanded());
    EXPECT_EQ(grid->topLevelItem(0)->child(0)->text(1),
              QStringLiteral("<a href=\"501\">VX-100</a>"));
    EXPECT_EQ(grid->topLevelItem(0)->child(0)->text(2), QStringLiteral("передние"));

    // A click on the product link opens its page from the search.
    form->vehicleSearch->ProdResultGridAnchorClick(QStringLiteral("501"));
    EXPECT_EQ(form->MainPageControl->currentWidget(), form->PageProduct);
    EXPECT_TRUE(find<QWidget>("JvLinkLabel2")->isVisibleTo(form->PageProduct));
    EXPECT_FALSE(find<QWidget>("JvLinkLabel4")->isVisibleTo(form->PageProduct));
    form->productPage->JvLinkLabel2LinkClick();
    EXPECT_EQ(form->MainPageControl->currentWidget(), form->PageSearch);
    EXPECT_EQ(currentSheet(), QStringLiteral("SearchResultSheet3"));  // as it was left

    form->vehicleSearch->SearchBackLinkLinkClick();
    EXPECT_EQ(currentSheet(), QStringLiteral("SearchResultSheet2"));
    EXPECT_FALSE(find<QWidget>("SearchBackLink")->isVisible());
    EXPECT_EQ(column("ResultGrid1", 3).size(), 2);
}

TEST_F(PagesTest, ConfigurationWithoutProductsShowsTheNotice) {
    choose("JvComboBox1", QStringLiteral("Lada"));
    choose("JvComboBox2", QStringLiteral("Niva"));
    form->vehicleSearch->ResultGrid1DblClickCell(1);
    auto* grid = find<QTreeWidget>("ProdResultGrid");
    ASSERT_EQ(grid->topLevelItemCount(), 1);
    EXPECT_EQ(grid->topLevelItem(0)->text(1),
              QStringLiteral("Подходящих запасных частей не найдено"));
}

TEST_F(PagesTest, ProductWithOnlyThirdPictureAndTheTwoBackLinks) {
    form->ShowProduct(502, true);
    auto* page = form->PageProduct;
    auto* big = find<pages::DBImage>("ProdImageBig");
    EXPECT_FALSE(big->isVisibleTo(page));
    EXPECT_FALSE(find<QWidget>("ProdImage1")->isVisibleTo(page));
    EXPECT_FALSE(find<QWidget>("ProdImage2")->isVisibleTo(page));
    EXPECT_TRUE(find<QWidget>("ProdImage3")->isVisibleTo(page));
    EXPECT_FALSE(find<QWidget>("ProdImage4")->isVisibleTo(page));
    EXPECT_TRUE(find<QWidget>("JvLinkLabel4")->isVisibleTo(page));
    EXPECT_FALSE(find<QWidget>("JvLinkLabel2")->isVisibleTo(page));
    QTest::mouseClick(find<QWidget>("ProdImage3"), Qt::LeftButton);
    EXPECT_TRUE(big->isVisibleTo(page));
    EXPECT_EQ(big->field(), QStringLiteral("image3"));
    EXPECT_EQ(big->image().width(), 60);  // the third fixture picture
    EXPECT_EQ(label("StaticText1"), QStringLiteral("Применимость детали VX-200"));
    EXPECT_EQ(find<QLabel>("DBText3")->text(), QStringLiteral("VX-200 Колодки задние"));

    form->ShowProduct(501, false);
    EXPECT_EQ(big->field(), QStringLiteral("image1"));
    for (const char* n : {"ProdImageBig", "ProdImage1", "ProdImage2", "ProdImage3", "ProdImage4"})
        EXPECT_TRUE(find<QWidget>(n)->isVisibleTo(page)) << n;
    auto* details = find<QTableWidget>("ProdDetailsGrid");
    EXPECT_EQ(details->item(0, 0)->text(), QStringLiteral(" Габариты"));
    EXPECT_EQ(details->item(0, 1)->text(), QStringLiteral("250 x 60 мм"));
    EXPECT_EQ(details->item(1, 0)->text(), QStringLiteral(" Комплектация"));
    EXPECT_EQ(column("ResultGrid4", 0),
              QStringList({QStringLiteral("Lada"), QStringLiteral("Lada")}));
}

TEST_F(PagesTest, LongContentsRowGrows) {
    form->ShowProduct(501, false);
    auto* details = find<QTableWidget>("ProdDetailsGrid");
    const int shortRow = details->rowHeight(1);
    form->ShowProduct(506, false);
    EXPECT_GT(details->rowHeight(1), shortRow * 3);
}

TEST_F(PagesTest, CodeSearchTrimsAndUsesWildcards) {
    auto* edit = find<QLineEdit>("Edit1");
    auto* list = form->codeSearch->codeList;
    auto items = [&] { return list->texts(); };
    edit->setText(QStringLiteral("  vx-\t"));
    QTest::mouseClick(find<QPushButton>("AdvGlassButton2"), Qt::LeftButton);
    EXPECT_EQ(edit->text(), QStringLiteral("vx-"));
    EXPECT_EQ(items(), QStringList({QStringLiteral("VX-100"), QStringLiteral("VX-200"),
                                    QStringLiteral("VX-500")}));
    EXPECT_EQ(label("SearchResultLabel"), QStringLiteral("Найдено продуктов: 3"));
    EXPECT_EQ(list->index(0, 0).data(pages::TagListModel::kTagRole).toInt(), 501);
    EXPECT_EQ(find<QListView>("CodeListBox")->model()->rowCount(), 3);

    edit->setText(QStringLiteral("X_3"));  // "_" matches any one character, "%" too is a wildcard
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(items(), QStringList({QStringLiteral("VX%300")}));
    edit->setText(QStringLiteral("VX%00"));
    QTest::mouseClick(find<QPushButton>("AdvGlassButton2"), Qt::LeftButton);
    EXPECT_EQ(items().size(), 6);

    edit->setText(QStringLiteral("   "));
    QTest::mouseClick(find<QPushButton>("AdvGlassButton2"), Qt::LeftButton);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_FALSE(find<QWidget>("SearchResultLabel")->isVisibleTo(form->SearchSheet2));
    EXPECT_EQ(items().size(), 6);  // the previous list stays

    edit->setText(QStringLiteral("zzz"));
    QTest::mouseClick(find<QPushButton>("AdvGlassButton2"), Qt::LeftButton);
    EXPECT_EQ(label("SearchResultLabel"), QStringLiteral("Найдено продуктов: 0"));
}

TEST_F(PagesTest, CodeSearchCardAppearsOnlyAfterAClick) {
    find<QLineEdit>("Edit1")->setText(QStringLiteral("VX-100"));
    QTest::mouseClick(find<QPushButton>("AdvGlassButton2"), Qt::LeftButton);
    auto* sheet = form->SearchSheet2;
    EXPECT_FALSE(find<QWidget>("ResultGrid3")->isVisibleTo(sheet));
    EXPECT_FALSE(find<QWidget>("JvLinkLabel1")->isVisibleTo(sheet));
    EXPECT_TRUE(find<QLabel>("DBText1")->text().isEmpty());
    auto* list = find<QListView>("CodeListBox");
    list->setCurrentIndex(list->model()->index(0, 0));
    EXPECT_EQ(find<QLabel>("DBText1")->text(), QStringLiteral("VX-100"));
    EXPECT_EQ(find<QLabel>("DBText2")->text(), QStringLiteral("Колодки"));
    EXPECT_EQ(label("LMDSimpleLabel1"), QStringLiteral("Колодки передние"));
    EXPECT_FALSE(find<pages::DBImage>("SearchCodeImage")->image().isNull());
    EXPECT_TRUE(find<QWidget>("ResultGrid3")->isVisibleTo(sheet));
    EXPECT_TRUE(find<QWidget>("Label9")->isVisibleTo(sheet));
    EXPECT_EQ(column("ResultGrid3", 0),
              QStringList({QStringLiteral("Lada"), QStringLiteral("Lada")}));
    EXPECT_EQ(column("ResultGrid3", 1),
              QStringList({QStringLiteral("Granta"), QStringLiteral("Granta")}));
    form->codeSearch->JvLinkLabel1LinkClick();
    EXPECT_EQ(form->MainPageControl->currentWidget(), form->PageProduct);
    EXPECT_EQ(find<QLabel>("DBText3")->text(), QStringLiteral("VX-100 Колодки передние"));
}

TEST_F(PagesTest, CrossSearchMatchesPunctuationAndCaseAndFallsBack) {
    auto* edit = find<QLineEdit>("Edit2");
    auto* list = find<QTreeView>("TPCodeListBox");
    auto* model = list->model();
    auto search = [&](const QString& text) {
        edit->setText(text);
        QTest::mouseClick(find<QPushButton>("LMDButton1"), Qt::LeftButton);
        return form->crossSearch->crossList->texts();
    };
    // The same code under two brands: one item per brand, ordered by own code then code.
    EXPECT_EQ(search(QStringLiteral(" 0986-494,195 ")),
              QStringList({QStringLiteral("0 986-494.195;BOSCH;VX-100"),
                           QStringLiteral("0986494195;TRW;VX-200")}));
    EXPECT_EQ(edit->text(), QStringLiteral("0986-494,195"));
    EXPECT_EQ(label("SearchTPResultLabel"), QStringLiteral("Найдено продуктов: 2"));
    // Case and punctuation: two codes of one product count as two items.
    EXPECT_EQ(search(QStringLiteral("Gdb 1330")),
              QStringList(
                  {QStringLiteral("GDB,1330;ATE;VX-100"), QStringLiteral("gdb:1330;TRW;VX-100")}));
    // The fall-back searches own codes with the normalised input too: "VX-500" becomes "VX500",
    // which no own code contains.
    EXPECT_TRUE(search(QStringLiteral("VX-500")).isEmpty());
    EXPECT_EQ(label("SearchTPResultLabel"), QStringLiteral("Найдено продуктов: 0"));
    const QStringList own = search(QStringLiteral("X_4"));
    EXPECT_EQ(own, QStringList({QStringLiteral(";VEXO;VX_400")}));
    EXPECT_EQ(model->index(0, 0).data().toString(), QString());
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("VEXO"));
    EXPECT_EQ(model->index(0, 2).data().toString(), QStringLiteral("VX_400"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("VEXO"));
    EXPECT_EQ(label("SearchTPResultLabel"), QStringLiteral("Найдено продуктов: 1"));
    // Only removed characters: the fall-back pattern "%%" lists every own product.
    EXPECT_EQ(search(QStringLiteral("--")).size(), 6);
    // A selected item shows the card.
    list->setCurrentIndex(model->index(0, 0));
    EXPECT_TRUE(find<QWidget>("ResultGrid5")->isVisibleTo(form->SearchSheet3));
    EXPECT_FALSE(find<QLabel>("DBText5")->text().isEmpty());
}

TEST_F(PagesTest, DatabaseErrorReachesTheStandardBoxAndPageKeepsItsState) {
    find<QLineEdit>("Edit1")->setText(QStringLiteral("VX"));
    QTest::mouseClick(find<QPushButton>("AdvGlassButton2"), Qt::LeftButton);
    ASSERT_EQ(form->codeSearch->codeList->rowCount(), 6);
    form->Conn.execute(QStringLiteral("drop table prod_groups"));
    std::vector<MessageBox::Request> boxes;
    MessageBox::setHook([&](const MessageBox::Request& r) {
        boxes.push_back(r);
        return QMessageBox::Ok;
    });
    auto* list = find<QListView>("CodeListBox");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(1, 0)).center());
    MessageBox::clearHook();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Каталог VEXO"));
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("prod_groups")));
    EXPECT_EQ(form->codeSearch->codeList->rowCount(), 6);
}

}  // namespace
