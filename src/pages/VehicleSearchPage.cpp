/*
 * Builds the vehicle search tab and runs its flow. The make, model and volume lists are filled
 * level by level, each from the children of the node chosen above it. The take* methods record the
 * choice in selectedConfId_ and selectedVolumeName_. showConfigurations then lists the narrowest
 * chosen level in the configuration grid. With a reader, only a first screenful is read at once;
 * the reader's answer is accepted only when its request id still equals configurationsRequest_.
 * Opening a row switches the stack to the product sheet and lists that configuration's products
 * under their group headings. The name filter reads its words lazily into productWords_, once per
 * configuration shown.
 */
#include "pages/VehicleSearchPage.h"

#include <QAction>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueReader.h"
#include "catalogue/Words.h"
#include "pages/Columns.h"
#include "pages/Looks.h"
#include "pages/RecentSearches.h"
#include "pages/widgets/AddToList.h"
#include "pages/widgets/ChoiceBox.h"
#include "pages/widgets/CopyMenu.h"
#include "pages/widgets/DataGrid.h"
#include "pages/widgets/GridExport.h"
#include "pages/widgets/GridFocus.h"
#include "pages/widgets/HtmlTreeGrid.h"
#include "pages/widgets/ItemRoles.h"
#include "pages/widgets/KeyRelease.h"
#include "pages/widgets/LinkLabel.h"
#include "pages/widgets/PartialResult.h"
#include "ui/Guarded.h"

namespace vexo::pages {

namespace {

// Right-aligned, 160 px wide from x 10, so the caption ends just before its list at x 180 on the
// same row.
QLabel* listCaption(const QString& text, QWidget* parent, int y) {
    QLabel* l = greyCaption(text, parent, QRect(10, y, 160, 25));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// Placed at x 180 on row y so it lines up with the caption listCaption puts on the same row.
ChoiceBox* choiceBox(const char* name, QWidget* parent, int y) {
    auto* c = new ChoiceBox(QString::fromLatin1(name), parent);
    c->setGeometry(180, y, 320, 25);
    c->setFont(arial(15));
    c->setMaxVisibleItems(20);
    return c;
}

// The id stored with the current item. It is 0 when nothing is current (index -1 after clear())
// and 0 for the "Выбор" item, which fillList stores with tag 0.
int tagOf(const QComboBox* box) {
    return box->currentIndex() < 0 ? 0 : box->currentData().toInt();
}

// Both the main Return key and the keypad Enter count as Enter.
bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The most vehicles RecentSearches keeps under "Vehicles".
constexpr int kRecentVehicles = 10;
// A remembered vehicle: its make, model and volume names, as far as chosen.
const QChar kNameSeparator = QLatin1Char('\t');

// Entries hold names joined by a tab; the menu shows them joined by " - ", so "A\tB" reads "A -
// B".
QString shownVehicle(const QString& entry) {
    return entry.split(kNameSeparator).join(QStringLiteral(" - "));
}

}  // namespace

// The lists, the recent-vehicle button, the info panel and the three result sheets are built here;
// reset() fills the make list.
VehicleSearchPage::VehicleSearchPage(catalogue::Catalogue& catalogue,
                                     catalogue::CatalogueReader* reader, UserState& userState,
                                     CopyMenu& copyMenu, QWidget* parent)
    : QWidget(parent), catalogue_(catalogue), reader_(reader) {
    setObjectName(QStringLiteral("SearchSheet1"));
    if (reader_) {
        connect(reader_, &catalogue::CatalogueReader::configurationsRead, this,
                ui::guarded([this](quint64 request, const QList<catalogue::Configuration>& whole) {
                    if (request != configurationsRequest_)
                        return;  // listed anew since, or read here already
                    // Cleared before taking, so a second answer bearing the same id is dropped by
                    // the check above.
                    configurationsRequest_ = 0;
                    takeRestOfConfigurations(whole);
                }));
    }
    auto* box = new QGroupBox(this);
    box->setObjectName(QStringLiteral("SearchGroupBox1"));
    box->setGeometry(6, 10, 522, 150);
    // The three lists sit on rows 24, 64 and 104, the same rows as their captions below.
    makeBox_ = choiceBox("JvComboBox1", box, 24);
    modelBox_ = choiceBox("JvComboBox2", box, 64);
    volumeBox_ = choiceBox("JvComboBox3", box, 104);
    // A screen reader names each list by its caption.
    listCaption(QStringLiteral("Марка"), box, 24)->setBuddy(makeBox_);
    listCaption(QStringLiteral("Модель"), box, 64)->setBuddy(modelBox_);
    listCaption(QStringLiteral("Объем двигателя"), box, 104)->setBuddy(volumeBox_);
    // activated is emitted for a user's choice only, not for setCurrentIndex, so chooseVehicle can
    // set the lists without running these slots.
    connect(makeBox_, &QComboBox::activated, this,
            ui::guarded(this, &VehicleSearchPage::makeChosen));
    connect(modelBox_, &QComboBox::activated, this,
            ui::guarded(this, &VehicleSearchPage::modelChosen));
    connect(volumeBox_, &QComboBox::activated, this,
            ui::guarded(this, &VehicleSearchPage::volumeChosen));
    // Enter released in a list confirms its choice; in the volume list it lists again.
    KeyRelease::watch(makeBox_, [this](int key) {
        if (isEnter(key))
            makeChosen();
    });
    KeyRelease::watch(modelBox_, [this](int key) {
        if (isEnter(key))
            modelChosen();
    });
    KeyRelease::watch(volumeBox_, [this](int key) {
        if (isEnter(key))
            showConfigurations();
    });
    // A vehicle browsed to with the keys or the wheel counts once the user moves on from it.
    for (ChoiceBox* b : {makeBox_, modelBox_, volumeBox_}) {
        // Remembered only while a listing or products are shown; a make set back to "Выбор" leaves
        // the instruction sheet up and nothing to remember.
        connect(b, &ChoiceBox::browsingEnded, this, [this] {
            if (results_->currentWidget() != instructionSheet_)
                rememberVehicle();
        });
    }

    // Kept in the user's state, at most kRecentVehicles entries.
    recent_ = new RecentSearches(userState, QStringLiteral("Vehicles"), kRecentVehicles, this);
    recentButton_ = new QToolButton(this);
    recentButton_->setObjectName(QStringLiteral("RecentVehiclesButton"));
    recentButton_->setText(QStringLiteral("Недавние автомобили"));
    recentButton_->setGeometry(546, 34, 230, 25);
    recentButton_->setFont(arial(15));
    // A click opens the menu straight away, since the button has no action of its own.
    recentButton_->setPopupMode(QToolButton::InstantPopup);
    recentButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The focus shows as a frame twice as wide, the text staying where it was.
    recentButton_->setStyleSheet(
        QStringLiteral("QToolButton { background: white; color: #323232; border: 1px solid #ABADB3;"
                       " padding: 0 22px 0 8px; text-align: left; }"
                       "QToolButton:hover { border-color: #7EB4EA; }"
                       "QToolButton:focus { border: 2px solid %1; padding: 0 21px 0 7px; }"
                       "QToolButton::menu-indicator { subcontrol-origin: padding;"
                       " subcontrol-position: right center; right: 6px; }")
            .arg(QLatin1String(kFocusFrameColour)));
    // The menu is owned by the button and rebuilt by fillRecentMenu on each change.
    recentButton_->setMenu(new QMenu(recentButton_));
    recentButton_->menu()->setObjectName(QStringLiteral("RecentVehiclesMenu"));
    // Queued: an entry of the menu is remembered anew while its own action is still running.
    connect(recent_, &RecentSearches::changed, this, &VehicleSearchPage::fillRecentMenu,
            Qt::QueuedConnection);
    // Filled once now, so the button is hidden from the start when no vehicle is stored.
    fillRecentMenu();

    QWidget* info = titlePanel(QStringLiteral("SearchInfoPanel1"), this, QRect(6, 170, 990, 40));
    infoLabel_ = new QLabel(info);
    infoLabel_->setObjectName(QStringLiteral("SearchInfoLabel"));
    infoLabel_->setGeometry(10, 0, 740, 40);
    infoLabel_->setTextFormat(Qt::PlainText);
    infoLabel_->setStyleSheet(QStringLiteral("font: bold 16px \"Arial\"; color: #323232;"));
    // Hidden until a configuration is opened; backToConfigurations hides it again.
    backLink_ = new LinkLabel(QStringLiteral("SearchBackLink"), QStringLiteral("← "),
                              QStringLiteral("к выбору конфигурации"), info);
    backLink_->setGeometry(760, 0, 220, 40);
    backLink_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    backLink_->hide();
    connect(backLink_, &LinkLabel::linkClicked, this,
            ui::guarded(this, &VehicleSearchPage::backToConfigurations));

    results_ = new QStackedWidget(this);
    results_->setObjectName(QStringLiteral("SearchResultPageControl"));
    results_->setGeometry(6, 220, 990, 350);
    // The sheets are created without a parent; addWidget below gives them to the stack.
    instructionSheet_ = new QWidget;
    instructionSheet_->setObjectName(QStringLiteral("SearchResultSheet1"));
    configurationSheet_ = new QWidget;
    configurationSheet_->setObjectName(QStringLiteral("SearchResultSheet2"));
    productSheet_ = new QWidget;
    productSheet_->setObjectName(QStringLiteral("SearchResultSheet3"));
    for (QWidget* w : {instructionSheet_, configurationSheet_, productSheet_})
        results_->addWidget(w);

    auto* instructions = new QLabel(instructionSheet_);
    instructions->setObjectName(QStringLiteral("JvLabel1"));
    instructions->setGeometry(10, 10, 970, 200);
    instructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    instructions->setStyleSheet(QStringLiteral("font: 16px \"Arial\"; color: #323232;"));
    instructions->setText(QStringLiteral(
        "Выберите данные для вашего автомобиля.\n\nДостаточно указать только производителя.\n\n"
        "В таблице результатов выберите нужную конфигурацию автомобиля, \n"
        "кликните на нее и перейдите к списку подходящих для этой конфигурации автозапчастей."));

    // configurations_ holds the listing; chosenConfiguration_ below holds the single row opened.
    configurations_ = newConfigurationModel(this);
    configurationGrid_ =
        new DataGrid(QStringLiteral("ResultGrid1"), configurations_, 40, 27, configurationSheet_);
    configurationGrid_->setGeometry(0, 0, 990, 350);
    configurationGrid_->setAccessibleName(QStringLiteral("Конфигурации автомобиля"));
    configurationGrid_->setFont(arial(12));
    configurationGrid_->setSelectionColour(QStringLiteral("#D9DDED"));
    configurationGrid_->setCursor(Qt::PointingHandCursor);
    copyMenu.attach(configurationGrid_);
    // The saved tables are named after the vehicle they list.
    attachCsvExport(configurationGrid_, [this] { return csvName(QStringLiteral("Конфигурации")); });
    // The index is a view index; openConfiguration maps it to the model row, so a sorted grid
    // opens the row clicked.
    connect(configurationGrid_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        ui::guarded([this, row = i.row()] { openConfiguration(row); })();
    });
    // With no current cell, Enter does nothing.
    KeyRelease::watch(configurationGrid_, [this](int key) {
        if (isEnter(key) && configurationGrid_->currentIndex().isValid())
            openConfiguration(configurationGrid_->currentIndex().row());
    });

    chosenConfiguration_ = newConfigurationModel(this);
    chosenConfigurationGrid_ =
        new DataGrid(QStringLiteral("ResultGrid2"), chosenConfiguration_, 40, 27, productSheet_);
    chosenConfigurationGrid_->setGeometry(0, 0, 990, 76);
    chosenConfigurationGrid_->setAccessibleName(QStringLiteral("Выбранная конфигурация"));
    chosenConfigurationGrid_->setFont(arial(12));
    chosenConfigurationGrid_->setSelectionColour(QStringLiteral("#F0E8C5"));
    // One header and one row fit in 76 px, so no scroll bar is needed; sorting a single row is
    // switched off.
    chosenConfigurationGrid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chosenConfigurationGrid_->setSortable(false);
    attachCsvExport(chosenConfigurationGrid_,
                    [this] { return csvName(QStringLiteral("Конфигурация")); });

    productFilter_ = new QLineEdit(productSheet_);
    productFilter_->setObjectName(QStringLiteral("ProductFilter"));
    productFilter_->setAccessibleName(QStringLiteral("Фильтр товаров по названию"));
    productFilter_->setPlaceholderText(QStringLiteral("Фильтр по названию"));
    productFilter_->setClearButtonEnabled(true);
    productFilter_->setGeometry(0, 80, 300, 26);
    productFilter_->setFont(arial(13));
    connect(productFilter_, &QLineEdit::textChanged, this,
            ui::guarded(this, &VehicleSearchPage::filterProducts));
    // Escape clears the filter only while the filter has the focus. clear() emits textChanged, so
    // filterProducts shows the whole list again.
    auto* clearFilter = new QAction(productFilter_);
    clearFilter->setShortcut(Qt::Key_Escape);
    clearFilter->setShortcutContext(Qt::WidgetShortcut);
    productFilter_->addAction(clearFilter);
    connect(clearFilter, &QAction::triggered, productFilter_, &QLineEdit::clear);

    // Three columns: a narrow first column, the product code link and the note.
    productGrid_ = new HtmlTreeGrid(QStringLiteral("ProdResultGrid"), 3, productSheet_);
    productGrid_->setGeometry(0, 110, 990, 240);
    productGrid_->setAccessibleName(QStringLiteral("Запчасти для выбранной конфигурации"));
    productGrid_->setFont(arial(15));
    productGrid_->setExportHeader(
        {QStringLiteral("Группа"), QStringLiteral("Артикул"), QStringLiteral("Примечание")});
    attachCsvExport(productGrid_, [this] { return csvName(QStringLiteral("Товары")); });
    // Reading order: the lists, the back link beside the chosen path, the grids.
    setTabOrder(makeBox_, modelBox_);
    setTabOrder(modelBox_, volumeBox_);
    setTabOrder(volumeBox_, recentButton_);
    setTabOrder(recentButton_, backLink_);
    setTabOrder(backLink_, configurationGrid_);
    setTabOrder(configurationGrid_, chosenConfigurationGrid_);
    setTabOrder(chosenConfigurationGrid_, productFilter_);
    setTabOrder(productFilter_, productGrid_);
    // The product id comes with the link activated, as stored with its row by
    // showConfigurationProducts.
    connect(productGrid_, &HtmlTreeGrid::linkActivated, this,
            ui::guarded([this](int productId) { emit productRequested(productId); }));
    attachAddToList(productGrid_, [this](int productId) { emit addToListRequested(productId); });
}

// Index 0 is "Выбор" with tag 0, so currentIndex() > 0 means a real choice. A parentId of 0 lists
// the makes, as reset() uses it. The caller clears the box first, since items are only added here.
void VehicleSearchPage::fillList(ChoiceBox* box, int parentId) {
    box->addItem(QStringLiteral("Выбор"), 0);
    for (const catalogue::Node& n : catalogue_.children(parentId))
        box->addItem(n.name, n.id);
    box->setCurrentIndex(0);
}

void VehicleSearchPage::reset() {
    // Zeroed first, so a reader answer still on its way for the old listing is dropped.
    configurationsRequest_ = 0;
    configurationGrid_->showResult([this] { configurations_->setRows({}); });
    results_->setCurrentWidget(instructionSheet_);
    makeBox_->clear();
    modelBox_->clear();
    volumeBox_->clear();
    makeBox_->setEnabled(true);
    // Models and volumes stay disabled until a make is chosen.
    modelBox_->setEnabled(false);
    volumeBox_->setEnabled(false);
    backLink_->hide();
    fillList(makeBox_, 0);
    infoLabel_->clear();
    productGrid_->clear();
    // With no configuration shown, filterProducts reads no words.
    shownConfDetailId_ = 0;
    productWords_.reset();
    productFilter_->clear();
    selectedConfId_ = -1;
    selectedVolumeName_.clear();
}

// True while any of the three lists is still being browsed. showConfigurations then keeps the
// focus in the list and remembers nothing yet.
bool VehicleSearchPage::browsing() const {
    return makeBox_->isBrowsing() || modelBox_->isBrowsing() || volumeBox_->isBrowsing();
}

// The levels below the make are emptied and disabled, and the volume choice is dropped. A make
// left at "Выбор" (or none) goes back to the instructions and returns false. Otherwise the model
// list is filled with the make's children.
bool VehicleSearchPage::takeMake() {
    modelBox_->clear();
    volumeBox_->clear();
    modelBox_->setEnabled(false);
    volumeBox_->setEnabled(false);
    selectedConfId_ = -1;
    selectedVolumeName_.clear();
    if (makeBox_->currentIndex() <= 0) {
        results_->setCurrentWidget(instructionSheet_);
        backLink_->hide();
        infoLabel_->clear();
        return false;
    }
    modelBox_->setEnabled(true);
    fillList(modelBox_, tagOf(makeBox_));
    return true;
}

// The model's children are the volumes. With exactly one volume it is taken at once: the volume
// list stays disabled and empty, and showConfigurations lists that volume. With several, the list
// is offered, starting at "Выбор". With none, nothing is selected and the model is listed.
void VehicleSearchPage::takeModel() {
    volumeBox_->clear();
    volumeBox_->setEnabled(false);
    selectedConfId_ = -1;
    selectedVolumeName_.clear();
    if (modelBox_->currentIndex() > 0) {
        const QList<catalogue::Node> volumes = catalogue_.children(tagOf(modelBox_));
        if (volumes.size() == 1) {
            selectedConfId_ = volumes.first().id;
            selectedVolumeName_ = volumes.first().name;
        } else if (volumes.size() > 1) {
            volumeBox_->setEnabled(true);
            volumeBox_->addItem(QStringLiteral("Выбор"), 0);
            for (const catalogue::Node& n : volumes)
                volumeBox_->addItem(n.name, n.id);
            volumeBox_->setCurrentIndex(0);
        }
    }
}

void VehicleSearchPage::takeVolume() {
    // "Выбор" gives 0 here; selectedConfId_ > 0 then fails, so showConfigurations lists by model
    // instead.
    selectedConfId_ = tagOf(volumeBox_);
    selectedVolumeName_ = volumeBox_->currentText();
}

void VehicleSearchPage::makeChosen() {
    // A make set back to "Выбор" only shows the instructions.
    if (takeMake())
        showConfigurations();
}

void VehicleSearchPage::modelChosen() {
    takeModel();
    showConfigurations();
}

void VehicleSearchPage::volumeChosen() {
    takeVolume();
    showConfigurations();
}

void VehicleSearchPage::fillRecentMenu() {
    QMenu* menu = recentButton_->menu();
    menu->clear();
    const QStringList entries = recent_->entries();
    // Each action keeps its own copy of the entry and splits it back into names when chosen.
    for (const QString& entry : entries) {
        connect(menu->addAction(shownVehicle(entry)), &QAction::triggered, this,
                ui::guarded([this, entry](bool) { chooseVehicle(entry.split(kNameSeparator)); }));
    }
    // The clearing action comes after a separator. Clearing emits changed, which rebuilds this
    // menu on the queued connection.
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Очистить историю")), &QAction::triggered, this,
            ui::guarded([this](bool) { recent_->clear(); }));
    // Nothing to offer, nothing shown: a new user sees the page as it always was.
    recentButton_->setVisible(!entries.isEmpty());
}

void VehicleSearchPage::rememberVehicle() {
    QStringList names;
    // Levels left at "Выбор" are skipped: make A, model B and volume "Выбор" give the entry
    // "A\tB".
    if (makeBox_->currentIndex() > 0)
        names << makeBox_->currentText();
    if (modelBox_->currentIndex() > 0)
        names << modelBox_->currentText();
    if (volumeBox_->currentIndex() > 0)
        names << volumeBox_->currentText();
    if (names.isEmpty())
        return;
    // The predicate passes an older entry that holds this entry's leading levels, such as "A" for
    // "A\tB".
    const QString entry = names.join(kNameSeparator);
    // Choosing the model after the make makes one entry, not two.
    recent_->remember(
        entry, [&entry](const QString& older) { return entry.startsWith(older + kNameSeparator); });
}

void VehicleSearchPage::chooseVehicle(const QStringList& names) {
    // Every level is taken first and the vehicle listed once: one query, one entry, one write.
    const struct {
        ChoiceBox* box;
        std::function<bool()> take;
    } levels[] = {{makeBox_, [this] { return takeMake(); }},
                  {modelBox_,
                   [this] {
                       takeModel();
                       return true;
                   }},
                  {volumeBox_, [this] {
                       takeVolume();
                       return true;
                   }}};
    // The result of the last level taken. A missing make leaves it false, so nothing is listed.
    bool taken = false;
    // Stops at the first name the list no longer has (findText gives -1) or that is "Выбор" (index
    // 0). It also stops at a disabled list: a model with a single volume leaves the volume list
    // disabled, so a third name ends the walk there. setCurrentIndex emits no activated, so each
    // take runs once and showConfigurations runs once below.
    for (qsizetype level = 0; level < 3 && level < names.size(); ++level) {
        const int index = levels[level].box->findText(names[level], Qt::MatchExactly);
        if (index <= 0 || !levels[level].box->isEnabled())
            break;
        levels[level].box->setCurrentIndex(index);
        taken = levels[level].take();
    }
    if (taken)
        showConfigurations();
    // After the menu has closed and given the focus back to its button.
    QTimer::singleShot(0, configurationGrid_, [this] { configurationGrid_->setFocus(); });
}

// The label text names the vehicle. "Товары" with the label "A - B" gives fileNameOf("Товары A -
// B", ".csv"); an empty label gives the bare word.
QString VehicleSearchPage::csvName(const QString& what) const {
    const QString vehicle = infoLabel_->text();
    return fileNameOf(vehicle.isEmpty() ? what : what + QLatin1Char(' ') + vehicle,
                      QStringLiteral(".csv"));
}

// Example: make A and model B, where B has one volume V. volume is false and selectedConfId_ is
// V's id, so the listing is Volume scope. The label reads "A - B" without V, since the volume list
// is empty. With several volumes still at "Выбор", selectedConfId_ is -1 and the model is listed.
void VehicleSearchPage::showConfigurations() {
    results_->setCurrentWidget(configurationSheet_);
    backLink_->hide();
    const bool make = makeBox_->currentIndex() > 0;
    const bool model = modelBox_->currentIndex() > 0;
    const bool volume = volumeBox_->currentIndex() > 0;
    // The narrowest choice decides the listing; the label names every level chosen.
    std::optional<std::pair<catalogue::Scope, int>> listing;
    if (make) {
        infoLabel_->setText(makeBox_->currentText());
        // currentIndex() < 1 also covers an empty list (-1), as after takeMake.
        if (modelBox_->currentIndex() < 1 && volumeBox_->currentIndex() < 1)
            listing = {catalogue::Scope::Make, tagOf(makeBox_)};
    }
    if (model) {
        infoLabel_->setText(infoLabel_->text() + QStringLiteral(" - ") + modelBox_->currentText());
        if (!volume)
            listing = {catalogue::Scope::Model, tagOf(modelBox_)};
    }
    if (selectedConfId_ > 0) {
        if (volume)
            infoLabel_->setText(infoLabel_->text() + QStringLiteral(" - ") + selectedVolumeName_);
        listing = {catalogue::Scope::Volume, selectedConfId_};
    }
    if (listing) {
        // A long listing shows its first screenful now; the reader reads it whole meanwhile.
        const catalogue::Scope scope = listing->first;
        const int id = listing->second;
        bool more = false;
        // With a reader, only the first kFirstScreenRows rows are read, and more tells whether
        // rows were left out. Without one, the limit passed is -1.
        QList<catalogue::Configuration> first =
            catalogue_.configurations(scope, id, reader_ ? kFirstScreenRows : -1, &more);
        configurationGrid_->showResult(
            [this, &first] { configurations_->setRows(std::move(first)); });
        // The awaited id is set anew for each listing. When nothing more is awaited it becomes 0,
        // which drops any answer still coming for an earlier listing.
        configurationsRequest_ = more ? reader_->readConfigurations(scope, id) : 0;
        if (more) {
            // Needed whole before the reader has answered: read here.
            configurationGrid_->setPartial([this, scope, id] {
                // Cleared first, so the reader's later answer for this listing is ignored.
                configurationsRequest_ = 0;
                takeRestOfConfigurations(catalogue_.configurations(scope, id));
            });
        }
    }
    configurationGrid_->fitRows();
    // A new list starts at its top, whatever the one before was scrolled to.
    configurationGrid_->scrollToTop();
    // While the user is still browsing, the focus stays in the list and the vehicle is remembered
    // later through browsingEnded.
    if (!browsing()) {
        configurationGrid_->setFocus();
        rememberVehicle();
    }
}

// Example: 30 rows shown and a whole listing of 120 whose first 30 rows are equal appends the
// remaining 90. A whole listing of 25 rows, or one that differs in its first 30, replaces the
// grid.
void VehicleSearchPage::takeRestOfConfigurations(const QList<catalogue::Configuration>& whole) {
    const QList<catalogue::Configuration>& shown = configurations_->rows();
    const qsizetype count = shown.size();
    // The same statement read again gives the rows shown first; a catalogue changed in between
    // shows the new listing whole.
    if (whole.size() < count || !std::equal(shown.begin(), shown.end(), whole.begin())) {
        configurationGrid_->showResult([this, &whole] { configurations_->setRows(whole); });
        configurationGrid_->fitRows();
        return;
    }
    configurationGrid_->showRest(
        [this, &whole, count] { configurations_->appendRows(whole.mid(count)); });
}

void VehicleSearchPage::openConfiguration(int viewRow) {
    // Checked against the model's row count before sourceRow maps the view row to a model row.
    if (viewRow < 0 || viewRow >= configurations_->rowCount())
        return;
    const int row = configurationGrid_->sourceRow(viewRow);
    const int id = configurations_->id(row);
    // Rows with an id of 0 or below open nothing.
    if (id <= 0)
        return;
    results_->setCurrentWidget(productSheet_);
    // The opened row is shown alone in the small grid above the products.
    chosenConfigurationGrid_->showResult(
        [this, row] { chosenConfiguration_->setRows({configurations_->rows().at(row)}); });
    chosenConfigurationGrid_->fitRows();
    showConfigurationProducts(id);
    productGrid_->setFocus();
    backLink_->show();
}

bool VehicleSearchPage::goBack() {
    // Only the product sheet has a way back; callers go on to their own handling when this returns
    // false.
    if (results_->currentWidget() != productSheet_)
        return false;
    backToConfigurations();
    return true;
}

void VehicleSearchPage::focusInput() {
    makeBox_->setFocus(Qt::ShortcutFocusReason);
}

void VehicleSearchPage::backToConfigurations() {
    // The configuration grid kept its rows, its selection and its scroll position.
    results_->setCurrentWidget(configurationSheet_);
    backLink_->hide();
    configurationGrid_->setFocus();
}

// Each opening resets the filter and the lazily read words before the grid is rebuilt.
void VehicleSearchPage::showConfigurationProducts(int confDetailId) {
    const QList<catalogue::GroupedProduct> products =
        catalogue_.configurationProducts(confDetailId);
    shownConfDetailId_ = confDetailId;
    productWords_.reset();
    {
        // Blocked, so clearing the text does not run filterProducts over the rows about to be
        // replaced.
        const QSignalBlocker quiet(productFilter_);
        productFilter_->clear();
    }
    productGrid_->clear();
    productGrid_->setColumnWidth(0, 20);
    QStringList codes;
    for (const catalogue::GroupedProduct& p : products)
        codes << p.code;
    // The code column is sized to the widest code of this configuration.
    productGrid_->setColumnWidth(1, codeColumnWidth(productGrid_->font(), codes, 100, 3));
    // Starting at 0, the first row opens a heading unless its group id is 0.
    qint64 previousGroup = 0;
    QTreeWidgetItem* group = nullptr;
    for (const catalogue::GroupedProduct& p : products) {
        // Only a change of the group id starts a heading, so rows of a group with id 0 that come
        // first stand without one.
        if (p.groupId != previousGroup) {
            group = productGrid_->addMergedRow(QStringLiteral("<font size=12>") + p.groupName +
                                               QStringLiteral("</font>"));
        }
        // Every link has the same href; the product id travels with the row (the last argument of
        // addRow).
        const QString link = QStringLiteral("<a href=\"product\">") + p.code.toHtmlEscaped() +
                             QStringLiteral("</a>");
        // group is null until a first heading is made, so leading rows of group 0 are top-level
        // items.
        productGrid_->addRow(group, {link, p.note}, {true, false}, p.productId);
        previousGroup = p.groupId;
    }
    // The notice row carries no id, so filterProducts never hides it.
    if (products.isEmpty())
        productGrid_->addMergedRow(QStringLiteral("Подходящих запасных частей не найдено"));
    // The list as it came shows only the group headings.
    productGrid_->collapseAll();
    // Another configuration's products start at their first group.
    productGrid_->scrollToTop();
}

void VehicleSearchPage::filterProducts() {
    // A missing configuration (shownConfDetailId_ 0) reads no words. Products are then matched
    // against an empty string.
    const QStringList words = catalogue::typedWords(productFilter_->text());
    // The words are read at most once per configuration; showConfigurationProducts resets them.
    if (!words.isEmpty() && !productWords_ && shownConfDetailId_ > 0)
        productWords_ = catalogue_.configurationWords(shownConfDetailId_);
    const auto matches = [&](const QTreeWidgetItem* item) {
        // Headings and notices carry no id, so toInt() gives 0 and they pass.
        const int id = item->data(0, IdRole).toInt();
        return id <= 0 || words.isEmpty() ||
               catalogue::matchesWords(words, productWords_ ? productWords_->value(id) : QString());
    };
    for (int i = 0; i < productGrid_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = productGrid_->topLevelItem(i);
        // A top-level item with no children stands alone and is hidden or shown by itself.
        if (top->childCount() == 0) {
            // A product without a group heading, or a notice.
            top->setHidden(!matches(top));
            continue;
        }
        bool any = false;
        for (int c = 0; c < top->childCount(); ++c) {
            const bool shown = matches(top->child(c));
            top->child(c)->setHidden(!shown);
            any = any || shown;
        }
        // A heading stays only while at least one of its products matches.
        top->setHidden(!any);
        // What is left of a group shows under its heading; the list as it came is collapsed.
        top->setExpanded(any && !words.isEmpty());
    }
    // A filtered list starts at its first match.
    productGrid_->scrollToTop();
}

}  // namespace vexo::pages
