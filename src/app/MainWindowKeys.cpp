// The main window's keyboard: the keys that reach every page and the way back.
#include "app/MainWindow.h"

#include <QShortcut>
#include <QStackedWidget>
#include <QTabWidget>

#include "pages/CodeSearchPage.h"
#include "pages/ProductLinesPage.h"
#include "pages/ProductPage.h"
#include "pages/VehicleSearchPage.h"
#include "ui/Guarded.h"

namespace vexo::app {

void MainWindow::buildShortcuts() {
    auto shortcut = [this](const QKeySequence& keys, auto handler) {
        auto* s = new QShortcut(keys, this);
        connect(s, &QShortcut::activated, this, ui::guarded(handler));
    };
    // Back along the page's back link.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::ALT | Qt::Key_Left)})
        shortcut(keys, [this] { goBack(); });
    // Into the current search tab's input, from wherever the user is, its text selected.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        openSearch();
        focusSearchInput();
    });
    // The product page prints and saves as PDF.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
        if (pageStack_->currentWidget() == productPage_)
            productPage_->printPreview();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] {
        if (pageStack_->currentWidget() == productPage_)
            productPage_->saveAsPdf();
    });
    // The customer's list, from every page.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_L), [this] { openCustomerList(); });
    const Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3};
    for (int tab = 0; tab < 3; ++tab) {
        shortcut(QKeySequence(Qt::CTRL | digits[tab]), [this, tab] {
            openSearch();
            searchTabs_->setCurrentIndex(tab);
            focusSearchInput();
        });
    }
}

void MainWindow::goBack() {
    QWidget* page = pageStack_->currentWidget();
    if (page == productPage_)
        productPage_->goBack();
    else if (page == productLines_)
        productLines_->goBack();
    else if (page == searchPage_ && searchTabs_->currentWidget() == vehicleSearch_)
        vehicleSearch_->goBack();
}

}  // namespace vexo::app
