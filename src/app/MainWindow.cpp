/*
 * Builds the main window on top of a Session, which supplies the catalogue, its background reader,
 * the user's state, the folders and the log. Only the vehicle search is built at first. The code
 * searches and the product, product lines and update results pages come from buildLaterPages,
 * which runs once the first frame has painted or as soon as something needs one of them, and does
 * nothing after its first run. Each show the program asks for resets the pages and starts the
 * new-products timer and the installation report. Opening the update window first settles the
 * similar codes and pauses the reader for the run; results and installer requests come back queued
 * to showUpdateResults and closeForInstaller.
 */
#include "app/MainWindow.h"

#include "app/InstallationReport.h"
#include "app/Session.h"
#include "app/SplashWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueReader.h"
#include "catalogue/SimilarCodes.h"
#include "catalogue/WordIndex.h"
#include "core/DebugLog.h"
#include "core/Paths.h"
#include "core/StartProgram.h"
#include "core/SystemPackage.h"
#include "pages/CodeSearchPage.h"
#include "pages/CustomerListModel.h"
#include "pages/CustomerListWindow.h"
#include "pages/ImageWindow.h"
#include "pages/ProductLinesPage.h"
#include "pages/ProductPage.h"
#include "pages/StatusLine.h"
#include "pages/UpdateResultsPage.h"
#include "pages/VehicleSearchPage.h"
#include "pages/widgets/Accessible.h"
#include "pages/widgets/CopyMenu.h"
#include "pages/widgets/LinkLabel.h"
#include "settings/ui/ProxyDialogs.h"
#include "ui/Art.h"
#include "ui/FileDialog.h"
#include "ui/Guarded.h"
#include "ui/MessageBox.h"
#include "ui/Shell.h"
#include "update/UpdateEnvironment.h"
#include "update/ui/UpdateWindow.h"

namespace vexo::app {

namespace {

// The family is only named by the menu buttons' fonts; nothing in this file registers a font, so
// when the family is absent Qt picks a substitute.
const QString kFontFamily = QStringLiteral("VexoCatalog");

// The built-in look "Vexo (internal)".
QString styleSheetOfTheLook() {
    // The selectors use object names, so each #name must match a setObjectName call below. The
    // focus rule draws a dotted border on the menu button that Tab has reached.
    return QStringLiteral(
        "QMainWindow, #PageSearch, #PageProduct, #PageAboutProd, #PageUpdateResult { background: "
        "white; }\n"
        "#TopPanel { background: #FCB239; }\n"
        "#MainMenuPanel { background: transparent; }\n"
        "#MainMenuPanel QPushButton { background: #FCB239; color: #323232; border: none;"
        "  font-family: \"VexoCatalog\"; font-size: 12px; text-decoration: underline; }\n"
        "#MainMenuPanel QPushButton:hover, #MainMenuPanel QPushButton:pressed,"
        "#MainMenuPanel QPushButton:checked { background: #CB751F; color: white; }\n"
        "#MainMenuPanel QPushButton:focus { border: 1px dotted #323232; }\n"
        "#SearchPageControl::pane { border: 1px solid #DADADA; top: -1px; }\n"
        "#SearchPageControl QTabBar::tab { height: 25px; padding: 0 14px; background: #F0F0F0;"
        "  border: 1px solid #DADADA; color: #323232; font: 13px \"Arial\"; }\n"
        "#SearchPageControl QTabBar::tab:selected { background: white; border-bottom-color: white; "
        "}\n"
        "#UpdateInfoLabel { color: white; background: transparent; font: 13px \"Arial\"; }\n");
}

// Process-wide and empty until a test sets it; it is applied after the environment has been
// filled, so it may replace any field.
std::function<void(update::UpdateEnvironment&)>& environmentHook() {
    static std::function<void(update::UpdateEnvironment&)> hook;
    return hook;
}

}  // namespace

void MainWindow::setUpdateEnvironmentHook(std::function<void(update::UpdateEnvironment&)> hook) {
    environmentHook() = std::move(hook);
}

MainWindow::MainWindow(Session& session, QWidget* parent) : QMainWindow(parent), session_(session) {
    setObjectName(QStringLiteral("MainForm"));
    // The folder the user saves into is the user's own, kept from run to run.
    ui::setSaveFolderStore([this] { return session_.userState().saveFolder(); },
                           [this](const QString& f) { session_.userState().setSaveFolder(f); });
    buildUi();
    // The first frame shows the vehicle search: the other pages are built right after it.
    installEventFilter(this);
    // Codes that changed since their similar codes were made: made again, on the window's own
    // connection (the reader is paused meanwhile).
    connect(&session_.reader(), &catalogue::CatalogueReader::similarCodesChecked, this,
            [this](bool upToDate) {
                // A check that finds the similar codes current only sets the flag; otherwise
                // checkSimilarCodes remakes them, which happens at most once per window.
                if (upToDate)
                    similarCodesChecked_ = true;
                else
                    checkSimilarCodes();
            });
}

// The save-folder callbacks capture this window, and clearing them keeps the file dialogs from
// calling into a destroyed window.
MainWindow::~MainWindow() {
    ui::setSaveFolderStore({}, {});
}

QPushButton* MainWindow::makeMenuButton(const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, menuPanel_);
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // Reached by Tab and pressed by Enter or Space; a click leaves the focus where it was.
    b->setFocusPolicy(Qt::TabFocus);
    b->setAutoDefault(true);
    QFont f(kFontFamily);
    f.setPixelSize(12);
    f.setUnderline(true);
    f.setStyleStrategy(QFont::PreferAntialias);
    b->setFont(f);
    // Placeholder geometry; layoutMenuButtons sets each button's x and width from how many buttons
    // are shown.
    b->setGeometry(0, 0, 180, 50);
    return b;
}

// Only the search and products buttons are kept as members. layoutMenuButtons finds the other
// three again through the panel's children and their object names, so "MenuButtonUpdate" must keep
// its name.
void MainWindow::buildMenu(QWidget* topPanel) {
    menuPanel_ = new QWidget(topPanel);
    menuPanel_->setObjectName(QStringLiteral("MainMenuPanel"));
    menuPanel_->setGeometry(110, 14, 900, 50);
    searchButton_ = makeMenuButton("MenuButtonSearch", QStringLiteral("ПОИСК"));
    productsButton_ = makeMenuButton("MenuButtonProd", QStringLiteral("ПРОДУКЦИЯ VEXO"));
    QPushButton* update = makeMenuButton("MenuButtonUpdate", QStringLiteral("ЗАГРУЗКА ОБНОВЛЕНИЙ"));
    QPushButton* feedback = makeMenuButton("MenuButtonFeedback", QStringLiteral("ОБРАТНАЯ СВЯЗЬ"));
    QPushButton* web = makeMenuButton("MenuButtonWeb", session_.distribution().webSiteCaption());
    searchButton_->setCheckable(true);
    productsButton_->setCheckable(true);
    // Heard as buttons that are pressed while their section shows, not as check boxes.
    pages::markAsSectionButton(searchButton_);
    pages::markAsSectionButton(productsButton_);
    // Not a button group: Tab would reach only its checked button.
    markMenuButton(searchButton_);
    connect(searchButton_, &QPushButton::clicked, this, ui::guarded(this, &MainWindow::openSearch));
    connect(productsButton_, &QPushButton::clicked, this,
            ui::guarded(this, &MainWindow::openProductLines));
    connect(update, &QPushButton::clicked, this, ui::guarded(this, &MainWindow::openUpdateWindow));
    connect(feedback, &QPushButton::clicked, this, ui::guarded(this, &MainWindow::openFeedback));
    connect(web, &QPushButton::clicked, this, ui::guarded(this, &MainWindow::openWebSite));
}

void MainWindow::buildUi() {
    setWindowTitle(ui::applicationTitle());
    // Without CustomizeWindowHint Qt adds the maximise box back.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QFont base(QStringLiteral("Arial"));
    base.setPixelSize(13);
    setFont(base);
    setStyleSheet(styleSheetOfTheLook());

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    setCentralWidget(central);
    setFixedSize(1010, 750);

    auto* topPanel = new QWidget(central);
    topPanel->setObjectName(QStringLiteral("TopPanel"));
    topPanel->setAttribute(Qt::WA_StyledBackground);
    topPanel->setGeometry(0, 0, 1010, 70);
    auto* logo = new QLabel(topPanel);
    logo->setObjectName(QStringLiteral("Logo"));
    logo->setGeometry(10, 10, 50, 50);
    logo->setPixmap(ui::art::logo(50));
    buildMenu(topPanel);

    pageStack_ = new QStackedWidget(central);
    pageStack_->setObjectName(QStringLiteral("MainPageControl"));
    // 750 - 70 - 50 = 630 px tall: the area between the 70 px top panel and the 50 px bottom panel
    // at y 700.
    pageStack_->setGeometry(0, 70, 1010, 750 - 70 - 50);

    auto* bottomPanel = new QLabel(central);
    bottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    bottomPanel->setGeometry(0, 700, 1010, 50);
    bottomPanel->setPixmap(ui::art::bottomBar(QSize(1010, 50)));
    statusLine_ = new pages::StatusLine(bottomPanel);
    statusLine_->move(10, 25);
    // showUpdateResults catches its own exceptions, so it is connected without ui::guarded. The
    // connection is queued, so it never runs inside the status line's own handler.
    connect(statusLine_, &pages::StatusLine::updateResultsRequested, this,
            &MainWindow::showUpdateResults, Qt::QueuedConnection);
    connect(statusLine_, &pages::StatusLine::proxySettingsRequested, this,
            ui::guarded(this, &MainWindow::openProxySettings));
    // The customer's list at the line's other end, apart from what the line itself tells.
    customerList_ = new pages::CustomerListModel(session_.customerList(), this);
    customerListLink_ = new pages::LinkLabel(QStringLiteral("CustomerListLink"), QString(),
                                             QString(), bottomPanel, QStringLiteral("#FFFFFF"));
    customerListLink_->setGeometry(700, 25, 300, 20);
    customerListLink_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    customerListLink_->setToolTip(QStringLiteral("Открыть список клиента (Ctrl+L)"));
    connect(customerListLink_, &pages::LinkLabel::linkClicked, this,
            ui::guarded(this, &MainWindow::openCustomerList));
    connect(customerList_, &pages::CustomerListModel::totalsChanged, this,
            &MainWindow::showCustomerListTotals);
    // Gives the link its first text; the connection above takes over when the totals change.
    showCustomerListTotals();

    buildPages();
    buildShortcuts();

    newProductsTimer_ = new QTimer(this);
    newProductsTimer_->setObjectName(QStringLiteral("Timer1"));
    newProductsTimer_->setInterval(500);
    // A single shot, started 500 ms after each show that the program asks for. buildLaterPages
    // comes first because updateResults_ exists only after it has run.
    newProductsTimer_->setSingleShot(true);
    connect(newProductsTimer_, &QTimer::timeout, this, [this] {
        ui::guarded([this] {
            buildLaterPages();
            updateResults_->offerNewProducts();
        })();
    });
    // Parented to this window through its QObject base, and given the download folder in which it
    // looks for the outcome.
    installationReport_ =
        new InstallationReport(this, session_.locations().downloadDir, &session_.log());

    // The fixed 1010 x 750 rect is centred on the primary screen's available area.
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

// Builds only what the first frame needs: the copy menu, the search page and the vehicle search.
// The other two tabs get empty sheets that buildLaterPages replaces.
void MainWindow::buildPages() {
    copyMenu_ = new pages::CopyMenu(this);
    catalogue::Catalogue& c = session_.catalogue();

    searchPage_ = new QWidget;
    searchPage_->setObjectName(QStringLiteral("PageSearch"));
    searchPage_->setAttribute(Qt::WA_StyledBackground);
    searchTabs_ = new QTabWidget(searchPage_);
    searchTabs_->setObjectName(QStringLiteral("SearchPageControl"));
    searchTabs_->setGeometry(0, 4, 1010, 626);
    searchTabs_->setAccessibleName(QStringLiteral("Способ поиска"));
    // Made without a parent; addTab reparents it into the tab widget.
    vehicleSearch_ = new pages::VehicleSearchPage(c, &session_.reader(), session_.userState(),
                                                  *copyMenu_, nullptr);
    // The code searches' tabs hold empty sheets until their pages are built.
    searchTabs_->addTab(vehicleSearch_, QStringLiteral("Поиск по применению"));
    searchTabs_->addTab(new QWidget, QStringLiteral("Поиск по артикулу VEXO"));
    searchTabs_->addTab(new QWidget, QStringLiteral("Поиск по кроссам"));
    // A tab chosen before the pages are built builds them.
    connect(searchTabs_, &QTabWidget::currentChanged, this, [this] { buildLaterPages(); });
    searchPage_->setAttribute(Qt::WA_StyledBackground);
    pageStack_->addWidget(searchPage_);
    // Every change of page goes through pageShown, which marks the menu and moves the keyboard
    // focus.
    connect(pageStack_, &QStackedWidget::currentChanged, this, [this] { pageShown(); });

    auto fromSearch = [this](int id) { showProduct(id, pages::ProductOrigin::Search); };
    connect(vehicleSearch_, &pages::VehicleSearchPage::productRequested, this,
            ui::guarded(fromSearch));
    connect(vehicleSearch_, &pages::VehicleSearchPage::addToListRequested, this,
            ui::guarded(this, &MainWindow::addToCustomerList));
}

// productPage_ is set only as part of the building below, so it records whether this method has
// run, and every later call returns at once. Callers that need a later page call this method first
// instead of checking for themselves.
void MainWindow::buildLaterPages() {
    if (productPage_)
        return;
    catalogue::Catalogue& c = session_.catalogue();
    codeSearch_ = new pages::CodeSearchPage(catalogue::SearchKind::OwnCode, c, &session_.reader(),
                                            session_.userState(), *copyMenu_, nullptr);
    crossSearch_ =
        new pages::CodeSearchPage(catalogue::SearchKind::CrossCode, c, &session_.reader(),
                                  session_.userState(), *copyMenu_, nullptr);
    // The pages take their tabs' places; the tab shown stays shown.
    {
        // Blocks currentChanged while the tabs are removed and inserted. That signal calls
        // buildLaterPages, which would start building again, because productPage_ is still null at
        // this point.
        const QSignalBlocker quiet(searchTabs_);
        // Removing tab 1 moves the current index, so the saved index is restored afterwards; for
        // example, a user on tab 2 stays on tab 2.
        const int shown = searchTabs_->currentIndex();
        for (auto [index, page] : {std::pair<int, QWidget*>{1, codeSearch_}, {2, crossSearch_}}) {
            QWidget* sheet = searchTabs_->widget(index);
            const QString label = searchTabs_->tabText(index);
            searchTabs_->removeTab(index);
            searchTabs_->insertTab(index, page, label);
            // removeTab does not delete the widget it removes, so the placeholder sheet is deleted
            // here, once control is back in the event loop.
            sheet->deleteLater();
        }
        searchTabs_->setCurrentIndex(shown);
    }

    productPage_ = new pages::ProductPage(c, *copyMenu_, nullptr);
    productLines_ = new pages::ProductLinesPage(c, &session_.reader(), *copyMenu_,
                                                session_.locations().dataDir, nullptr);
    updateResults_ =
        new pages::UpdateResultsPage(c, &session_.reader(), session_.userState(), nullptr);
    // Added after the search page, so the stack holds the search, product, product lines and
    // update results pages in that order.
    for (QWidget* page : {static_cast<QWidget*>(productPage_), static_cast<QWidget*>(productLines_),
                          static_cast<QWidget*>(updateResults_)}) {
        page->setAttribute(Qt::WA_StyledBackground);
        pageStack_->addWidget(page);
    }
    // The product lines list is filled now rather than when its page is first shown.
    productLines_->fillList();

    auto fromSearch = [this](int id) { showProduct(id, pages::ProductOrigin::Search); };
    connect(codeSearch_, &pages::CodeSearchPage::productRequested, this, ui::guarded(fromSearch));
    connect(crossSearch_, &pages::CodeSearchPage::productRequested, this, ui::guarded(fromSearch));
    connect(updateResults_, &pages::UpdateResultsPage::productRequested, this,
            ui::guarded([this](int id) { showProduct(id, pages::ProductOrigin::UpdateResults); }));
    // The requests for the update results are posted, never handled in the middle of a page's
    // own handler.
    connect(updateResults_, &pages::UpdateResultsPage::resultsRequested, this,
            &MainWindow::showUpdateResults, Qt::QueuedConnection);
    connect(productPage_, &pages::ProductPage::updateResultsRequested, this,
            &MainWindow::showUpdateResults, Qt::QueuedConnection);
    connect(productPage_, &pages::ProductPage::searchRequested, this,
            [this] { pageStack_->setCurrentWidget(searchPage_); });
    connect(productPage_, &pages::ProductPage::imageRequested, this,
            ui::guarded(this, &MainWindow::openImageWindow));
    connect(productLines_, &pages::ProductLinesPage::imageRequested, this,
            ui::guarded(this, &MainWindow::openImageWindow));
    // One guarded callable is shared by the four pages that can add a line to the customer's list.
    const auto add = ui::guarded(this, &MainWindow::addToCustomerList);
    connect(codeSearch_, &pages::CodeSearchPage::addToListRequested, this, add);
    connect(crossSearch_, &pages::CodeSearchPage::addToListRequested, this, add);
    connect(productPage_, &pages::ProductPage::addToListRequested, this, add);
    connect(updateResults_, &pages::UpdateResultsPage::addToListRequested, this, add);
}

// A product that has a card gives the code, description and group; one without a card falls back
// to the product record, which has no group. If neither is found, the code stays empty and nothing
// is added.
void MainWindow::addToCustomerList(int productId) {
    catalogue::Catalogue& c = session_.catalogue();
    CustomerLine line;
    line.productId = productId;
    if (const std::optional<catalogue::Card> card = c.card(productId)) {
        line.code = card->code;
        line.description = card->description;
        line.group = card->group;
    } else if (const std::optional<catalogue::Product> product = c.product(productId)) {
        // A product without an application has no group to tell.
        line.code = product->code;
        line.description = product->description;
    }
    if (line.code.isEmpty())
        return;
    // add returns the new line's row, and an open list window is asked to show that line.
    const int row = customerList_->add(line);
    if (customerListWindow_)
        customerListWindow_->showLine(row);
}

// With zero lines the link shows the bare label; with 3 lines it shows the label followed by (3).
void MainWindow::showCustomerListTotals() {
    const int lines = customerList_->rowCount();
    customerListLink_->setLinkText(lines == 0 ? QStringLiteral("Список клиента")
                                              : QStringLiteral("Список клиента (%1)").arg(lines));
}

// The window is made only when none exists, so the warning about an unreadable saved list comes
// with each newly made window, not with every open.
void MainWindow::openCustomerList() {
    if (!customerListWindow_) {
        customerListWindow_ = new pages::CustomerListWindow(*customerList_, this);
        customerListWindow_->setAttribute(Qt::WA_DeleteOnClose);
        const CustomerList& list = session_.customerList();
        if (!list.loadProblem().isEmpty()) {
            ui::MessageBox::show(
                this, QMessageBox::Warning, ui::applicationTitle(),
                QStringLiteral(
                    "Сохранённый список клиента не удалось прочитать; файл отложен как %1.")
                    .arg(QDir::toNativeSeparators(list.unreadableFile())));
        }
    }
    customerListWindow_->show();
    customerListWindow_->raise();
    customerListWindow_->activateWindow();
}

void MainWindow::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (e->spontaneous())
        return;
    // Each show that the program asks for closes the splash, lays out the menu and resets the
    // pages; the new-products timer and the installation report start from here.
    closeSplash();
    layoutMenuButtons();
    resetPages();
    newProductsTimer_->start();
    installationReport_->start();
    // On the first show nothing has painted yet, so the event filter starts the reads; a later
    // show, after a hide, starts them again here.
    if (firstFramePainted_)
        startBackgroundReads();
}

// Both reads run on the session's reader. The answer about the similar codes comes back through
// similarCodesChecked to the handler connected in the constructor.
void MainWindow::startBackgroundReads() {
    session_.reader().readNewProducts();
    // A catalogue that never had its similar codes gets them now. Whether it has them is read in
    // the background (it reads every code): the window answers meanwhile.
    session_.reader().checkSimilarCodes();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    // The window's first paint: what it did not need is built once it has been handled.
    if (watched == this && e->type() == QEvent::UpdateRequest) {
        // The filter is removed at the first UpdateRequest, so this runs once per window. The work
        // is posted with zero delay, so it runs after the paint itself has been handled.
        removeEventFilter(this);
        firstFramePainted_ = true;
        // Not for a window that closed at once: a page asked for builds them anyway.
        QTimer::singleShot(0, this, [this] {
            if (!isVisible())
                return;
            startBackgroundReads();
            buildLaterPages();
        });
    }
    return QMainWindow::eventFilter(watched, e);
}

// With five buttons on the 900 px panel, each is 180 px wide; without the update button, each of
// the four is 225 px wide, at x 0, 225, 450 and 675.
void MainWindow::layoutMenuButtons() {
    // Without a writable program folder there is no update command; the others share the width.
    QList<QWidget*> shown;
    for (QObject* o : menuPanel_->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        if (!session_.locations().catalogueWritable &&
            w->objectName() == QLatin1String("MenuButtonUpdate")) {
            w->hide();
            continue;
        }
        shown.append(w);
    }
    if (shown.isEmpty())
        return;
    const int width = menuPanel_->width() / static_cast<int>(shown.size());
    for (int k = 0; k < shown.size(); ++k) {
        shown[k]->setGeometry(width * k, shown[k]->y(), width, shown[k]->height());
        shown[k]->show();
    }
}

// Both checks are set by hand because the buttons belong to no group; passing nullptr, or any
// other button, unchecks both.
void MainWindow::markMenuButton(QPushButton* current) {
    searchButton_->setChecked(current == searchButton_);
    productsButton_->setChecked(current == productsButton_);
}

void MainWindow::resetPages() {
    markMenuButton(searchButton_);
    pageStack_->setCurrentWidget(searchPage_);
    searchTabs_->setCurrentWidget(vehicleSearch_);
    // The status line is refreshed from the catalogue on every reset.
    statusLine_->refresh(session_.catalogue());
    vehicleSearch_->reset();
    // The keyboard starts where a search starts.
    vehicleSearch_->focusInput();
    // Pages not built yet are built in their start state.
    if (!productPage_)
        return;
    updateResults_->invalidate();
    productLines_->showList();
    productPage_->clear();
    productLines_->fillList();
    codeSearch_->reset();
    crossSearch_->reset();
}

// productFromSearch_ is set before setCurrentWidget because the change of page calls pageShown,
// which reads it to choose the menu mark. The mark is also set here because no currentChanged
// arrives when the product page is already showing.
void MainWindow::showProduct(int productId, pages::ProductOrigin origin) {
    buildLaterPages();
    productPage_->showProduct(productId, origin);
    productFromSearch_ = origin == pages::ProductOrigin::Search;
    pageStack_->setCurrentWidget(productPage_);
    markMenuButton(productFromSearch_ ? searchButton_ : nullptr);
    productPage_->focusMainControl();
}

void MainWindow::openSearch() {
    markMenuButton(searchButton_);  // a click on the checked button unchecked it
    pageStack_->setCurrentWidget(searchPage_);
}

// buildLaterPages must run first, because productLines_ is null until it has.
void MainWindow::openProductLines() {
    buildLaterPages();
    markMenuButton(productsButton_);
    pageStack_->setCurrentWidget(productLines_);
    productLines_->showList();
}

void MainWindow::pageShown() {
    QWidget* page = pageStack_->currentWidget();
    if (!page)
        return;
    // The menu marks the page's own section; the new products belong to neither.
    if (page == searchPage_ || (page == productPage_ && productFromSearch_))
        markMenuButton(searchButton_);
    else if (page == productLines_)
        markMenuButton(productsButton_);
    else
        markMenuButton(nullptr);
    // The keyboard goes with the page: where the user last was on it, else its main control;
    // never left on a menu button, where the arrows move along the menu and Enter runs it.
    QWidget* focused = focusWidget();
    // When the focus is already inside the new page, it stays where it is.
    if (focused && page->isAncestorOf(focused))
        return;
    QWidget* last = page->focusWidget();
    // Otherwise the widget last focused on the page gets the focus back, provided it can still
    // take it; only failing that does the page's main control get it.
    if (last && last->isVisibleTo(page) && last->isEnabled() &&
        last->focusPolicy() != Qt::NoFocus) {
        last->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (page == searchPage_)
        focusSearchInput();
    else if (page == productPage_)
        productPage_->focusMainControl();
    else if (page == productLines_)
        productLines_->focusMainControl();
    else if (page == updateResults_)
        updateResults_->focusMainControl();
}

// buildLaterPages runs first because a code search tab may be current while its page is still
// null. Index 1 is the own-code search; any other tab after the vehicle one is the cross search.
void MainWindow::focusSearchInput() {
    buildLaterPages();
    if (searchTabs_->currentWidget() == vehicleSearch_)
        vehicleSearch_->focusInput();
    else if (searchTabs_->currentIndex() == 1)
        codeSearch_->focusInput();
    else
        crossSearch_->focusInput();
}

// Modal; the window deletes itself when it closes, so nothing here deletes it.
void MainWindow::openImageWindow(const QByteArray& picture, const QString& caption) {
    auto* window = new pages::ImageWindow(this, copyMenu_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setPicture(picture);
    window->setWindowTitle(caption);
    window->exec();
}

void MainWindow::openProxySettings() {
    settings::runProxySettingsDialog(this, session_.locations().settingsDir,
                                     session_.locations().settingsWritable);
}

// The flag is set before the refresh starts, so neither the reader's signal nor openUpdateWindow
// can start it a second time; it runs at most once per window.
void MainWindow::checkSimilarCodes() {
    if (similarCodesChecked_)
        return;
    similarCodesChecked_ = true;
    session_.refreshSimilarCodes(this);
}

void MainWindow::openUpdateWindow() {
    // An update chosen before the start-up's similar-code check has run: the check first, never
    // inside the update window's loop while the run writes the catalogue.
    checkSimilarCodes();
    session_.waitForSimilarCodes();
    // The update run writes: no reader of ours may hold the file meanwhile.
    session_.reader().pause();
    // A fresh environment for each run; the hook, when set, is applied last and may replace any
    // field.
    update::UpdateEnvironment env;
    env.database = &session_.database();
    env.log = &session_.log();
    env.settingsDir = session_.locations().settingsDir;
    env.settingsDirWritable = session_.locations().settingsWritable;
    env.downloadDir = session_.locations().downloadDir;
    env.dist = session_.distribution();
    env.localVersion = [] { return fileVersionString(); };
    // A program that the system's package installed is updated by the system's packages.
    env.packaged = session_.locations().packaged();
    // A packaged program starts the system package installer with the version and may look for a
    // system candidate. Otherwise the installer file is started on its own and the version is
    // ignored.
    if (env.packaged) {
        env.startInstaller = [](const QString& path, const QString& version) {
            return startPackageInstaller(path, version);
        };
        env.systemProgramCandidate = [] { return systemSourcesCandidate(); };
    } else {
        env.startInstaller = [](const QString& path, const QString&) {
            return startInstaller(path);
        };
    }
    env.resetPages = [this] { resetPages(); };
    // Runs with the run's own connection after a catalogue import: the similar codes and the word
    // index are remade, and each remake that returns true is logged.
    env.afterCatalogueImport = [log = &session_.log()](db::Conn& conn) {
        if (catalogue::refreshSimilarCodes(conn))
            log->add(QStringLiteral("TMainForm::SimilarCodes"), QStringLiteral("Made"));
        if (catalogue::refreshWordIndex(conn))
            log->add(QStringLiteral("TMainForm::SimilarCodes"), QStringLiteral("Word index made"));
    };
    if (environmentHook())
        environmentHook()(env);
    // exec runs a nested loop. Because window is a QPointer, the delete below does nothing if the
    // window was deleted during that loop, and updateWindow_ is cleared so closeUpdateWindow never
    // reaches it.
    QPointer<update::UpdateWindow> window = new update::UpdateWindow(this, env, session_.updates());
    connect(window, &update::UpdateWindow::openChanged, this,
            [this](bool open) { updateWindowOpen_ = open; });
    // The catalogue's date follows it as soon as the run has recorded what it took.
    connect(window, &update::UpdateWindow::runOver, this,
            ui::guarded([this] { statusLine_->refresh(session_.catalogue()); }));
    // Queued, so the message box opens after the update window's handler has returned rather than
    // inside it.
    connect(
        window, &update::UpdateWindow::importInterrupted, this,
        [this] {
            ui::MessageBox::show(this, QMessageBox::Information, ui::applicationTitle(),
                                 QStringLiteral("Обновление базы данных прервано."));
        },
        Qt::QueuedConnection);
    // Posted, never sent: each runs once the update window's own handling has returned.
    connect(window, &update::UpdateWindow::closeForInstallerRequested, this,
            ui::guarded(this, &MainWindow::closeForInstaller), Qt::QueuedConnection);
    connect(window, &update::UpdateWindow::updateResultsRequested, this,
            &MainWindow::showUpdateResults, Qt::QueuedConnection);
    updateWindow_ = window;
    window->exec();
    delete window.data();
    updateWindow_ = nullptr;
    // A window manager may leave no window active once the update window and the boxes above
    // it are gone (the caption grey, the keys going nowhere): the keys come back here.
    if (isVisible()) {
        // Skipped when the main window itself was closed during the run, as closeForInstaller
        // does.
        raise();
        activateWindow();
    }
    // The reader resumes only once the run's window is gone, and then reads the new products
    // again.
    session_.reader().resume();
    session_.reader().readNewProducts();
}

void MainWindow::openFeedback() {
    // Without a mail program the user still gets the address to write to.
    if (!ui::shellOpen(QStringLiteral("mailto:") + session_.distribution().feedbackEmail +
                       QStringLiteral("?subject=") + QStringLiteral("Каталог VEXO"))) {
        ui::MessageBox::showSelectable(
            this, ui::applicationTitle(),
            QStringLiteral("Не удалось открыть почтовую программу.\nНапишите нам по адресу: ") +
                session_.distribution().feedbackEmail,
            session_.distribution().feedbackEmail);
    }
}

// As with feedback, when the browser cannot be opened the address is shown in a box from which the
// user can select and copy it.
void MainWindow::openWebSite() {
    if (!ui::shellOpen(session_.distribution().webSite)) {
        ui::MessageBox::showSelectable(
            this, ui::applicationTitle(),
            QStringLiteral("Не удалось открыть браузер.\nАдрес сайта: ") +
                session_.distribution().webSite,
            session_.distribution().webSite);
    }
}

// Needs both the open flag kept by openChanged and a pointer that is still live.
void MainWindow::closeUpdateWindow() {
    if (updateWindowOpen_ && updateWindow_)
        updateWindow_->close();
}

// Catches every exception itself and shows it, so the queued connections to this method need no
// ui::guarded. Closing the update window first ends its exec in openUpdateWindow.
void MainWindow::showUpdateResults() {
    try {
        closeUpdateWindow();
        buildLaterPages();
        pageStack_->setCurrentWidget(updateResults_);
        updateResults_->showResults();
        // A new list: the keyboard starts on it.
        updateResults_->focusMainControl();
    } catch (...) {
        ui::showCurrentException();
    }
}

// Closing the update window ends its exec; this window then closes. openUpdateWindow, continuing
// after exec, finds the window hidden and does not raise it.
void MainWindow::closeForInstaller() {
    closeUpdateWindow();
    close();
}

// Clears only the minimised bit, then shows, raises and activates the window.
void MainWindow::bringToFront() {
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

}  // namespace vexo::app
