// Takes the documentation screenshots from the real main window: it drives the pages the way a
// user does and grabs the window after each step. Run it under Xvfb (or offscreen) with the
// folder that holds the catalogue: vexo-screenshots PROGRAM_DIR OUTPUT_DIR
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdio>

#include "app/MainForm.h"
#include "app/VexoApplication.h"
#include "pages/CodeSearchPages.h"
#include "pages/ImageForm.h"
#include "pages/ProductLinesPage.h"
#include "pages/ProductPage.h"
#include "pages/UpdateResultsPage.h"
#include "pages/VehicleSearchPage.h"
#include "ui/MessageBox.h"

using vexo::app::TMainForm;

namespace {

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(30);
    }
}

bool save(QWidget* w, const QString& dir, const char* name) {
    settle();
    const QString file = QDir(dir).filePath(QString::fromLatin1(name));
    const bool ok = w->grab().save(file);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "failed", qPrintable(file));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    vexo::app::VexoApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Каталог VEXO"));
    if (argc != 3) {
        std::fprintf(stderr, "usage: vexo-screenshots PROGRAM_DIR OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    // The start-up question of an unseen update is answered No here.
    vexo::ui::MessageBox::setHook(
        [](const vexo::ui::MessageBox::Request&) { return QMessageBox::No; });
    TMainForm::Options options;
    options.programDir = QString::fromLocal8Bit(argv[1]);
    TMainForm form(options);
    form.show();
    settle();
    bool ok = true;

    auto* v = form.vehicleSearch;
    auto choose = [](QComboBox* box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    };
    choose(v->JvComboBox1, qMin(3, v->JvComboBox1->count() - 1));
    choose(v->JvComboBox2, qMin(1, v->JvComboBox2->count() - 1));
    ok &= save(&form, out, "search-vehicle.png");
    v->ResultGrid1DblClickCell(1);
    if (v->ProdResultGrid->topLevelItemCount() > 0)
        v->ProdResultGrid->topLevelItem(0)->setExpanded(true);
    ok &= save(&form, out, "search-vehicle-products.png");

    form.SearchPageControl->setCurrentWidget(form.SearchSheet2);
    form.codeSearch->Edit1->setText(QStringLiteral("VX-1"));
    form.codeSearch->AdvGlassButton2Click();
    if (form.codeSearch->codeList->rowCount() > 0)
        form.codeSearch->CodeListBox->setCurrentIndex(form.codeSearch->codeList->index(0, 0));
    ok &= save(&form, out, "search-code.png");

    form.SearchPageControl->setCurrentWidget(form.SearchSheet3);
    {
        // A competitor code typed the way a customer reads it off a box: lower case, dashes.
        vexo::db::Query q(form.Conn);
        q.setSql(QStringLiteral("select code from cross_codes order by id limit 1 offset 7"));
        q.open();
        const QString code = q.eof() ? QString() : q.asString(QStringLiteral("code"));
        form.crossSearch->Edit2->setText(
            code.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
        form.crossSearch->LMDButton1Click();
    }
    if (form.crossSearch->crossList->rowCount() > 0)
        form.crossSearch->TPCodeListBox->setCurrentIndex(form.crossSearch->crossList->index(0, 0));
    ok &= save(&form, out, "search-cross.png");

    int productId = 1;
    if (form.codeSearch->codeList->rowCount() > 0)
        productId = form.codeSearch->codeList->tag(0);
    form.ShowProduct(productId, false);
    ok &= save(&form, out, "product.png");

    form.MenuButtonProdClick();
    ok &= save(&form, out, "product-lines.png");
    const QString first =
        form.productLines->ProdListGrid->rowCount() > 0
            ? form.productLines->ProdListGrid->item(0, 1)->text().section(QLatin1Char('"'), 1, 1)
            : QString();
    form.productLines->ProdListGridAnchorClick(first);
    ok &= save(&form, out, "product-line-details.png");

    form.ShowUpdateResults();
    ok &= save(&form, out, "update-results.png");

    vexo::pages::TImageForm image(&form, form.copyMenu);
    form.ShowProduct(productId, false);
    image.bind(&form.productPage->ProductQuery, QStringLiteral("image1"));
    image.setWindowTitle(QStringLiteral("Изображение: ") + form.productPage->DBText3->text());
    image.show();
    ok &= save(&image, out, "image-window.png");
    return ok ? 0 : 1;
}
