/*
 * Builds and runs the catalogue's main window as one class whose members other parts of the
 * program reach directly. The constructor fixes the program folder, loads the distribution
 * settings, binds the log, registers the catalogue font and builds every control and page before
 * it opens the catalogue database. Each show the program itself asks for closes the splash, lays
 * out the menu, resets all pages and starts the repeating timer that drives the update results
 * page. The update window gets an environment built from the form's folders, log and database,
 * which a process-wide hook may adjust. It reports back through queued signals, or through custom
 * events, that both end in CloseForInstaller or ShowUpdateResults.
 */
#include "app/MainForm.h"
#include "ui/Guarded.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>

#include "core/MainWindowEvents.h"
#include "core/Paths.h"
#include "db/CatalogueDatabase.h"
#include "pages/CodeSearchPages.h"
#include "pages/CopyMenu.h"
#include "pages/ImageForm.h"
#include "pages/ProductLinesPage.h"
#include "pages/ProductPage.h"
#include "pages/UpdateResultsPage.h"
#include "pages/VehicleSearchPage.h"
#include "settings/ui/ProxyDialogs.h"
#include "ui/Art.h"
#include "ui/Shell.h"
#include "update/UpdateEnvironment.h"
#include "update/ui/UpdateWindow.h"

namespace vexo::app {

namespace {
// A function-local static QPointer holds the splash for the whole process and turns null once the
// splash widget is destroyed, so the check in showEvent never reaches a deleted window.
QPointer<QWidget>& splash() {
    static QPointer<QWidget> s;
    return s;
}
const QString kFontFamily = QStringLiteral("VexoCatalog");
}  // namespace

void setSplash(QWidget* s) {
    splash() = s;
}

const QStringList& systemFontFamilies() {
    // Filled on the first call only and never refreshed for the rest of the process.
    static const QStringList families = QFontDatabase::families();
    return families;
}

QString TMainForm::styleSheet() {
    // The selectors name widgets by object name, so each #name here must match a setObjectName
    // call in buildUi; renaming a widget silently drops its styling.
    return QStringLiteral(
        "QMainWindow, #PageSearch, #PageProduct, #PageAboutProd, #PageUpdateResult { background: "
        "white; }\n"
        "#TopPanel { background: #FCB239; }\n"
        "#MainMenuPanel { background: transparent; }\n"
        "#MainMenuPanel QPushButton { background: #FCB239; color: #323232; border: none;"
        "  font-family: \"VexoCatalog\"; font-size: 12px; text-decoration: underline; }\n"
        "#MainMenuPanel QPushButton:hover, #MainMenuPanel QPushButton:pressed,"
        "#MainMenuPanel QPushButton:checked { background: #CB751F; color: white; }\n"
        "#SearchPageControl::pane { border: 1px solid #DADADA; top: -1px; }\n"
        "#SearchPageControl QTabBar::tab { height: 25px; padding: 0 14px; background: #F0F0F0;"
        "  border: 1px solid #DADADA; color: #323232; font: 13px \"Arial\"; }\n"
        "#SearchPageControl QTabBar::tab:selected { background: white; border-bottom-color: white; "
        "}\n"
        "#UpdateInfoLabel { color: white; background: transparent; font: 13px \"Arial\"; }\n");
}

TMainForm::TMainForm(const Options& options, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    // 1-4: folders, writability and the current directory.
    ProgramDir = options.programDir.isEmpty() ? executableDir() : options.programDir;
    // The trailing slash is needed because later paths are built by plain concatenation, as in
    // ProgramDir + "__debug.txt"; without it a folder /opt/cat would give /opt/cat__debug.txt.
    if (!ProgramDir.endsWith(QLatin1Char('/')))
        ProgramDir += QLatin1Char('/');
    // Resolved only after the slash has been added, so it works from the normalised folder.
    DownloadDir = resolveDownloadDir(ProgramDir);
    ProgramDirWritable = options.programDirWritable.value_or(isDirectoryWritable(ProgramDir));
    // From here on, relative paths anywhere in the process resolve against the program folder.
    QDir::setCurrent(ProgramDir);
    // Loaded before buildUi and the database, because the web button's caption and the database
    // password both come from it.
    Dist = settings::Distribution::load(ProgramDir);
    // 5: the log, before anything can fail.
    debugLog = std::make_unique<DebugLog>();
    debugLog->bind(ProgramDir + QStringLiteral("__debug.txt"));
    debugLog->Add(QStringLiteral("TMainForm::TMainForm"), QStringLiteral("Started"));
    // Registered before buildUi, so the family that the menu buttons' fonts ask for is present
    // when the buttons are made.
    InstallCatalogFont();
    buildUi();
    // If configuring or opening throws, the constructor never completes and the destructor never
    // runs, so this catch is the only place where the font registration is undone before the
    // exception goes on to the caller.
    try {
        Database.configure(QDir(ProgramDir).filePath(QString::fromLatin1(db::kCatalogueFileName)),
                           !ProgramDirWritable, Dist.databasePassword);
        Database.open();
    } catch (...) {
        RemoveCatalogFont();
        throw;
    }
    UpdateWindowOpen = false;
}

// The connection is dropped first, while the log and the rest of the form still exist. The
// explicit reset then destroys the log inside the body, before the remaining members such as
// Database and the queries are destroyed.
TMainForm::~TMainForm() {
    Conn.disconnect();
    RemoveCatalogFont();
    debugLog.reset();
}

void TMainForm::InstallCatalogFont() {
    // Nothing is registered when the system already has the family or the font file is missing;
    // fontRegistered_ then stays false and RemoveCatalogFont does nothing.
    if (systemFontFamilies().contains(kFontFamily))
        return;
    const QString file = ProgramDir + QStringLiteral("VexoCatalog.ttf");
    if (!QFile::exists(file))
        return;
    // addApplicationFont returns -1 on failure, so only a non-negative id counts as registered.
    fontId_ = QFontDatabase::addApplicationFont(file);
    fontRegistered_ = fontId_ >= 0;
}

// Resetting the flag and the id turns any repeated call into a no-op, so a font is never removed
// twice.
void TMainForm::RemoveCatalogFont() {
    if (!fontRegistered_)
        return;
    QFontDatabase::removeApplicationFont(fontId_);
    fontRegistered_ = false;
    fontId_ = -1;
}

// MainMenuPanel must already exist, because the button is parented to it. The 180 x 50 geometry is
// only a start: LayoutMenuButtons later sets each button's x and width from how many buttons are
// shown. NoFocus keeps a click from taking the keyboard focus off the page.
QPushButton* TMainForm::makeMenuButton(const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, MainMenuPanel);
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    QFont f(kFontFamily);
    f.setPixelSize(12);
    f.setUnderline(true);
    f.setStyleStrategy(QFont::PreferAntialias);
    b->setFont(f);
    b->setGeometry(0, 0, 180, 50);
    return b;
}

void TMainForm::buildUi() {
    setWindowTitle(QStringLiteral("Каталог VEXO"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    QFont base(QStringLiteral("Arial"));
    base.setPixelSize(13);
    setFont(base);
    setStyleSheet(styleSheet());

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    setCentralWidget(central);
    // The size is fixed because all the geometry below is in absolute pixels laid out for 1010 x
    // 750.
    setFixedSize(1010, 750);

    TopPanel = new QWidget(central);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setAttribute(Qt::WA_StyledBackground);
    TopPanel->setGeometry(0, 0, 1010, 70);
    Logo = new QLabel(TopPanel);
    Logo->setObjectName(QStringLiteral("Logo"));
    Logo->setGeometry(10, 10, 50, 50);
    Logo->setPixmap(ui::art::logo(50));
    MainMenuPanel = new QWidget(TopPanel);
    MainMenuPanel->setObjectName(QStringLiteral("MainMenuPanel"));
    MainMenuPanel->setGeometry(110, 14, 900, 50);

    MenuButtonSearch = makeMenuButton("MenuButtonSearch", QStringLiteral("ПОИСК"));
    MenuButtonProd = makeMenuButton("MenuButtonProd", QStringLiteral("ПРОДУКЦИЯ VEXO"));
    MenuButtonUpdate = makeMenuButton("MenuButtonUpdate", QStringLiteral("ЗАГРУЗКА ОБНОВЛЕНИЙ"));
    MenuButtonFeedback = makeMenuButton("MenuButtonFeedback", QStringLiteral("ОБРАТНАЯ СВЯЗЬ"));
    MenuButtonWeb = makeMenuButton("MenuButtonWeb", Dist.webSiteCaption());
    MenuButtonSearch->setCheckable(true);
    MenuButtonProd->setCheckable(true);
    // Only the search and products buttons are checkable and grouped, and the exclusive group
    // unchecks one when the other is checked. The update, feedback and web buttons only run an
    // action.
    MenuGroup = new QButtonGroup(this);
    MenuGroup->setExclusive(true);
    MenuGroup->addButton(MenuButtonSearch);
    MenuGroup->addButton(MenuButtonProd);
    MenuButtonSearch->setChecked(true);
    connect(MenuButtonSearch, &QPushButton::clicked, this,
            ui::guarded(this, &TMainForm::MenuButtonSearchClick));
    connect(MenuButtonProd, &QPushButton::clicked, this,
            ui::guarded(this, &TMainForm::MenuButtonProdClick));
    connect(MenuButtonUpdate, &QPushButton::clicked, this,
            ui::guarded(this, &TMainForm::MenuButtonUpdateClick));
    connect(MenuButtonFeedback, &QPushButton::clicked, this,
            ui::guarded(this, &TMainForm::MenuButtonFeedbackClick));
    connect(MenuButtonWeb, &QPushButton::clicked, this,
            ui::guarded(this, &TMainForm::MenuButtonWebClick));

    MainPageControl = new QStackedWidget(central);
    MainPageControl->setObjectName(QStringLiteral("MainPageControl"));
    // 750 - 70 - 50 = 630 px tall: the area between the 70 px top panel and the 50 px bottom panel
    // that starts at y 700.
    MainPageControl->setGeometry(0, 70, 1010, 750 - 70 - 50);
    // Pages are made without a parent, and addWidget reparents them to the stack; the stack's
    // indices follow this order, with the search page first.
    auto page = [this](const char* name) {
        auto* w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        w->setAttribute(Qt::WA_StyledBackground);
        MainPageControl->addWidget(w);
        return w;
    };
    PageSearch = page("PageSearch");
    PageProduct = page("PageProduct");
    PageAboutProd = page("PageAboutProd");
    PageUpdateResult = page("PageUpdateResult");

    SearchPageControl = new QTabWidget(PageSearch);
    SearchPageControl->setObjectName(QStringLiteral("SearchPageControl"));
    // 4 + 626 = 630, so the tabs fill the page stack's height below a 4 px gap.
    SearchPageControl->setGeometry(0, 4, 1010, 626);
    SearchPageControl->setDocumentMode(false);
    auto sheet = [this](const char* name, const QString& caption) {
        auto* w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        SearchPageControl->addTab(w, caption);
        return w;
    };
    SearchSheet1 = sheet("SearchSheet1", QStringLiteral("Поиск по применению"));
    SearchSheet2 = sheet("SearchSheet2", QStringLiteral("Поиск по артикулу VEXO"));
    SearchSheet3 = sheet("SearchSheet3", QStringLiteral("Поиск по кроссам"));

    BottomPanel = new QLabel(central);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    BottomPanel->setGeometry(0, 700, 1010, 50);
    BottomPanel->setPixmap(ui::art::bottomBar(QSize(1010, 50)));
    UpdateInfoLabel = new QLabel(BottomPanel);
    UpdateInfoLabel->setObjectName(QStringLiteral("UpdateInfoLabel"));
    // Shows rich text whose links respond to the mouse; the palette below makes both the text and
    // the links white on the bottom bar's picture.
    UpdateInfoLabel->setTextFormat(Qt::RichText);
    UpdateInfoLabel->move(10, 25);
    UpdateInfoLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    QPalette statusPalette = UpdateInfoLabel->palette();
    statusPalette.setColor(QPalette::WindowText, Qt::white);
    statusPalette.setColor(QPalette::Text, Qt::white);
    statusPalette.setColor(QPalette::Link, Qt::white);
    UpdateInfoLabel->setPalette(statusPalette);

    // The pages get the form itself and build their controls inside the given sheets, so they must
    // exist before the copy menu looks up their widgets below.
    vehicleSearch = new pages::VehicleSearchPage(*this, SearchSheet1);
    codeSearch = new pages::CodeSearchPage(*this, SearchSheet2);
    crossSearch = new pages::CrossSearchPage(*this, SearchSheet3);
    productPage = new pages::ProductPage(*this, PageProduct);
    productLines = new pages::ProductLinesPage(*this, PageAboutProd);
    updateResults = new pages::UpdateResultsPage(*this, PageUpdateResult);
    connect(productPage, &pages::ProductPage::imageWindowRequested, this,
            ui::guarded(this, &TMainForm::openImageWindow));
    connect(productLines, &pages::ProductLinesPage::imageWindowRequested, this,
            ui::guarded(this, &TMainForm::openImageWindow));
    connect(updateResults, &pages::UpdateResultsPage::proxySettingsRequested, this,
            ui::guarded([this] {
                settings::runProxySettingsDialog(this, ProgramDir, ProgramDirWritable);
            }));

    copyMenu = new pages::CopyMenu(this);
    // findChild searches the whole widget tree by object name, and a name it does not find is
    // skipped silently, so a grid renamed inside a page simply loses the copy menu.
    for (const char* name :
         {"ResultGrid1", "ResultGrid3", "ResultGrid4", "ResultGrid5", "ProdDetailsGrid",
          "ProdImageBig", "ProdImage1", "LMDSimpleLabel1", "LMDSimpleLabel2", "ProdHTML", "DBText1",
          "DBText2", "DBText3", "DBText4", "DBText5", "DBText6"}) {
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(name)))
            copyMenu->attach(w);
    }

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Repeats every 500 ms once showEvent has started it, and each tick is passed on to the update
    // results page.
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, ui::guarded(this, &TMainForm::Timer1Timer));

    // rect() is already the fixed 1010 x 750 here, so the window is centred on the primary
    // screen's available area; with no screen it stays where Qt places it.
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TMainForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Spontaneous show events come from the window system, such as a restore from minimised. Only
    // shows that the program asks for run the start-up steps below, which reset every page.
    if (e->spontaneous())
        return;
    // FormShow
    if (QWidget* s = splash())
        s->close();
    LayoutMenuButtons();
    ResetPages();
    // Started again on each such show; calling start on a timer that is already running restarts
    // it.
    Timer1->start();
}

// Each widget child of MainMenuPanel, here the five menu buttons, shares the panel's width. With
// all five shown, each is 900 / 5 = 180 px wide; without the update button each of the four is 900
// / 4 = 225 px wide, at x 0, 225, 450 and 675.
void TMainForm::LayoutMenuButtons() {
    const QObjectList children = MainMenuPanel->children();
    QList<QWidget*> shown;
    for (QObject* o : children) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        if (!ProgramDirWritable && w->objectName() == QLatin1String("MenuButtonUpdate")) {
            w->hide();
            continue;
        }
        shown.append(w);
    }
    if (shown.isEmpty())
        return;
    const int width = MainMenuPanel->width() / static_cast<int>(shown.size());
    for (int k = 0; k < shown.size(); ++k) {
        shown[k]->setGeometry(width * k, shown[k]->y(), width, shown[k]->height());
        shown[k]->show();
    }
}

void TMainForm::ResetPages() {
    MenuButtonSearch->setChecked(true);
    MainPageControl->setCurrentWidget(PageSearch);
    vehicleSearch->showInstructions();
    SearchPageControl->setCurrentWidget(SearchSheet1);
    productLines->showList();
    // The configuration list stays open: only these queries are closed.
    SearhSelQuery1.close();
    // The queries are closed before the refills below run, so RefreshStatusLine and fillMakes
    // start from closed queries.
    vehicleSearch->closeQueries();
    codeSearch->closeQueries();
    productPage->closeQueries();
    crossSearch->closeQueries();
    RefreshStatusLine();
    vehicleSearch->fillMakes();
    productLines->fillList();
    codeSearch->reset();
    crossSearch->reset();
    vehicleSearch->clearProducts();
}

void TMainForm::ShowProduct(int id, bool fromUpdates) {
    productPage->ShowProduct(id, fromUpdates);
}

void TMainForm::MenuButtonSearchClick() {
    MenuButtonSearch->setChecked(true);
    MainPageControl->setCurrentWidget(PageSearch);
}

// Unlike the search button, this one also puts the product lines page back into its list view on
// each click.
void TMainForm::MenuButtonProdClick() {
    MenuButtonProd->setChecked(true);
    MainPageControl->setCurrentWidget(PageAboutProd);
    productLines->showList();
}

void TMainForm::RefreshStatusLine() {
    updateResults->RefreshStatusLine();
}

void TMainForm::openImageWindow(db::Query* query, const QString& field, const QString& caption) {
    // WA_DeleteOnClose makes the form delete itself when it closes, so nothing here deletes it,
    // and ImageWindow, a QPointer, turns null at that point. exec blocks in a modal loop until the
    // form closes.
    auto* form = new pages::TImageForm(this, copyMenu);
    form->setAttribute(Qt::WA_DeleteOnClose);
    ImageWindow = form;
    form->bind(query, field);
    form->setWindowTitle(caption);
    form->exec();
}

namespace {
std::function<void(update::UpdateEnvironment&)>& environmentHook() {
    // A single hook for the whole process, empty until a test sets it.
    static std::function<void(update::UpdateEnvironment&)> hook;
    return hook;
}
}  // namespace

void TMainForm::setUpdateEnvironmentHook(std::function<void(update::UpdateEnvironment&)> hook) {
    environmentHook() = std::move(hook);
}

void TMainForm::MenuButtonUpdateClick() {
    // Each run gets a fresh environment from the form's folders, log, settings and database; the
    // hook, when set, is applied last, so it can replace any field.
    update::UpdateEnvironment env;
    env.database = &Database;
    env.log = debugLog.get();
    env.settingsDir = ProgramDir;
    env.settingsDirWritable = ProgramDirWritable;
    env.downloadDir = DownloadDir;
    env.dist = Dist;
    env.localVersion = [] { return fileVersionString(); };
    env.startInstaller = [](const QString& path) { return ui::shellOpen(path); };
    env.resetPages = [this] { ResetPages(); };
    if (environmentHook())
        environmentHook()(env);
    // exec runs a nested event loop. Because form is a QPointer, form.data() is null if the window
    // was deleted during that loop, and the delete then does nothing. updateWindow_ is cleared
    // afterwards, so closeUpdateWindow never reaches the deleted window.
    QPointer<update::UpdateWindow> form = new update::UpdateWindow(this, env);
    // UpdateWindowOpen follows the window's own open state; closeUpdateWindow needs both this flag
    // and the pointer.
    connect(form, &update::UpdateWindow::openChanged, this,
            [this](bool open) { UpdateWindowOpen = open; });
    // Posted, never sent: each runs once the update window's own handling has returned.
    connect(form, &update::UpdateWindow::closeForInstallerRequested, this,
            ui::guarded(this, &TMainForm::CloseForInstaller), Qt::QueuedConnection);
    connect(form, &update::UpdateWindow::updateResultsRequested, this,
            ui::guarded(this, &TMainForm::ShowUpdateResults), Qt::QueuedConnection);
    setUpdateWindow(form);
    form->exec();
    delete form.data();
    setUpdateWindow(nullptr);
}

void TMainForm::MenuButtonFeedbackClick() {
    ui::shellOpen(QStringLiteral("mailto:") + Dist.feedbackEmail + QStringLiteral("?subject=") +
                  QStringLiteral("Каталог VEXO"));
}

void TMainForm::MenuButtonWebClick() {
    ui::shellOpen(Dist.webSite);
}

void TMainForm::Timer1Timer() {
    updateResults->Timer1Timer();
}

// Needs both conditions: a window that exists but is not open, or an open flag with no window,
// leaves nothing to close.
void TMainForm::closeUpdateWindow() {
    if (UpdateWindowOpen && updateWindow_)
        updateWindow_->close();
}

void TMainForm::ShowUpdateResults() {
    updateResults->ShowUpdateResults();
}

// Closing the update window first ends its exec in MenuButtonUpdateClick; the main window closes
// after it.
void TMainForm::CloseForInstaller() {
    closeUpdateWindow();
    close();
}

void TMainForm::BringToFront() {
    // Clears only the minimised bit and keeps any other state bits; show, raise and activateWindow
    // then bring the window forward.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

bool TMainForm::event(QEvent* e) {
    // These two custom event types lead to the same actions as the update window's signals.
    // Returning true keeps QMainWindow from handling them as well.
    if (e->type() == WM_CLOSE_FOR_INSTALLER) {
        ui::guarded(this, &TMainForm::CloseForInstaller)();
        return true;
    }
    if (e->type() == WM_SHOW_UPDATE_RESULTS) {
        ui::guarded(this, &TMainForm::ShowUpdateResults)();
        return true;
    }
    return QMainWindow::event(e);
}

}  // namespace vexo::app
