#include "pages/CodeSearchPage.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <iterator>

#include "catalogue/CatalogueReader.h"
#include "catalogue/Codes.h"
#include "pages/Columns.h"
#include "pages/Looks.h"
#include "pages/ProductCard.h"
#include "pages/RecentSearches.h"
#include "pages/widgets/AddToList.h"
#include "pages/widgets/CodeHitModel.h"
#include "pages/widgets/CopyMenu.h"
#include "pages/widgets/DataGrid.h"
#include "pages/widgets/GridExport.h"
#include "pages/widgets/KeyRelease.h"
#include "pages/widgets/PartialResult.h"
#include "pages/widgets/RowHeightDelegate.h"
#include "ui/Guarded.h"
#include "ui/MessageBox.h"

namespace vexo::pages {

namespace {

// Where the two searches differ in their layout.
struct Layout {
    const char* sheet;
    const char* box;
    int boxHeight;
    const char* input;
    const char* button;
    QRect buttonGeometry;
    const char* countLabel;
    ProductCard::Names card;
    int cardHeight;
    int linkY;
    const char* heading;
    int headingY;
    const char* grid;
    QRect gridGeometry;
};

const Layout kOwnCode{
    "SearchSheet2",
    "CodeSearchBox",
    200,
    "Edit1",
    "AdvGlassButton2",
    QRect(80, 158, 130, 25),
    "SearchResultLabel",
    {"CodeCardBox", "SearchCodeImage", "DBText1", "DBText2", "LMDSimpleLabel1", "JvLinkLabel1"},
    200,
    170,
    "Label9",
    224,
    "ResultGrid3",
    QRect(6, 250, 990, 321)};

const Layout kCrossCode{
    "SearchSheet3",
    "CrossSearchBox",
    210,
    "Edit2",
    "LMDButton1",
    QRect(290, 60, 130, 25),
    "SearchTPResultLabel",
    {"CrossCardBox", "SearchTPCodeImage", "DBText5", "DBText6", "LMDSimpleLabel2", "JvLinkLabel5"},
    210,
    180,
    "Label20",
    234,
    "ResultGrid5",
    QRect(6, 259, 990, 311)};

// The cross list's rows, its designed column width and the narrowest a maker's name may get.
constexpr int kCrossRowHeight = 16;
constexpr int kDesignedColumn = 150;
constexpr int kNarrowestBrand = 60;

// Long enough to let a word be typed, short enough to feel like an answer to it.
constexpr int kTypingPauseMs = 150;
constexpr int kRecentCodes = 20;

QString name(const char* designName) {
    return QString::fromLatin1(designName);
}

// Watches a result list for the row Qt makes current when the list takes the focus without one:
// arriving() is true while that happens, and the first Up or Down after it takes that row
// (taken()) instead of moving past it.
class ListArrival : public QObject {
    Q_OBJECT
public:
    explicit ListArrival(QAbstractItemView* view) : QObject(view), view_(view) {
        view->installEventFilter(this);
    }
    bool arriving() const { return arriving_; }

signals:
    void taken(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::FocusIn && !arriving_) {
            QScopedValueRollback during(arriving_, true);
            // QObject::event is public: the view handles its focus here, with the flag up.
            static_cast<QObject*>(view_)->event(e);
            return true;
        }
        if (e->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, e);
        const int key = static_cast<QKeyEvent*>(e)->key();
        const QModelIndex current = view_->currentIndex();
        if ((key != Qt::Key_Down && key != Qt::Key_Up) || !current.isValid() ||
            view_->selectionModel()->isSelected(current))
            return false;
        view_->selectionModel()->select(
            current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        emit taken(current.row());
        return true;
    }

private:
    QAbstractItemView* view_;
    bool arriving_ = false;
};

}  // namespace

CodeSearchPage::CodeSearchPage(Kind kind, catalogue::Catalogue& catalogue,
                               catalogue::CatalogueReader* reader, UserState& userState,
                               CopyMenu& copyMenu, QWidget* parent)
    : QWidget(parent), kind_(kind), catalogue_(catalogue), reader_(reader) {
    const Layout& l = kind == Kind::OwnCode ? kOwnCode : kCrossCode;
    setObjectName(name(l.sheet));
    auto* box = new QGroupBox(this);
    box->setObjectName(name(l.box));
    box->setGeometry(6, 10, 440, l.boxHeight);
    box->setStyleSheet(QStringLiteral("#%1 { background: white; }").arg(name(l.box)));
    QLabel* inputCaption =
        greyCaption(QStringLiteral("Код запчасти (артикул)"), box, QRect(20, 28, 200, 22));
    input_ = new QLineEdit(box);
    input_->setObjectName(name(l.input));
    inputCaption->setBuddy(input_);
    input_->setGeometry(20, 55, 190, 25);
    input_->setFont(arial(15));
    KeyRelease::watch(input_, [this](int key) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            search();
    });
    recent_ = new RecentSearches(
        userState,
        kind == Kind::OwnCode ? QStringLiteral("OwnCodes") : QStringLiteral("CrossCodes"),
        kRecentCodes, this);
    offerRecent(input_, recent_, [this] { search(); });
    searchButton_ = new QPushButton(QStringLiteral("Искать"), box);
    searchButton_->setObjectName(name(l.button));
    searchButton_->setGeometry(l.buttonGeometry);
    connect(searchButton_, &QPushButton::clicked, this, ui::guarded(this, &CodeSearchPage::search));
    countLabel_ = new QLabel(box);
    countLabel_->setObjectName(name(l.countLabel));
    countLabel_->setStyleSheet(QStringLiteral("color: #999999; font: 15px \"Arial\";"));
    countLabel_->hide();
    if (kind == Kind::OwnCode)
        buildOwnCodeSearch(box);
    else
        buildCrossCodeSearch(box);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    if (list_->model() != hits_)
        list_->setModel(hits_);
    // A newly selected item shows its card; so does a click on the item already selected, whose
    // card an empty search may have cleared. The row Qt makes current when the list takes the
    // focus is nobody's choice: it shows no card, and the first arrow key takes it.
    partial_ = new PartialResult(this);
    partial_->watch(list_);
    partial_->watch(list_->viewport());
    partial_->watch(list_->verticalScrollBar());
    if (auto* tree = qobject_cast<QTreeView*>(list_))
        partial_->watch(tree->header()->viewport());
    auto* arrival = new ListArrival(list_);
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            ui::guarded([this, arrival](const QModelIndex& current, const QModelIndex&) {
                if (!arrival->arriving() && !completing_ && current.isValid() &&
                    hits_->hitAt(current.row()))
                    itemChosen(current.row());
            }));
    connect(arrival, &ListArrival::taken, this, ui::guarded([this](int row) {
                if (hits_->hitAt(row))
                    itemChosen(row);
            }));
    // Enter (or a double click) on a hit opens its page.
    connect(list_, &QAbstractItemView::activated, this, ui::guarded([this](const QModelIndex& i) {
                if (const catalogue::CodeHit* h = i.isValid() ? hits_->hitAt(i.row()) : nullptr)
                    emit productRequested(h->productId);
            }));
    connect(list_, &QAbstractItemView::clicked, this, ui::guarded([this](const QModelIndex& i) {
                const catalogue::CodeHit* h = i.isValid() ? hits_->hitAt(i.row()) : nullptr;
                if (h && card_->productId() != h->productId)
                    itemChosen(i.row());
            }));

    card_ = new ProductCard(l.card, l.cardHeight, l.linkY, copyMenu, this);
    connect(card_, &ProductCard::detailsRequested, this, &CodeSearchPage::productRequested);
    connect(card_, &ProductCard::addToListRequested, this, &CodeSearchPage::addToListRequested);
    attachAddToList(list_, [this](int productId) { emit addToListRequested(productId); });
    heading_ = new QLabel(QStringLiteral("Применимость"), this);
    heading_->setObjectName(name(l.heading));
    heading_->setGeometry(6, l.headingY, 400, 24);
    heading_->setStyleSheet(QStringLiteral("color: #999999; font: bold 17px \"Arial\";"));
    applicabilityRows_ = newApplicabilityModel(ApplicabilityGrid::CodeSearch, this);
    applicability_ = new DataGrid(name(l.grid), applicabilityRows_, 45, 27, this);
    applicability_->setGeometry(l.gridGeometry);
    applicability_->setAccessibleName(QStringLiteral("Применимость детали"));
    applicability_->setFont(arial(12));
    applicability_->setSelectionColour(QStringLiteral("white"));
    copyMenu.attach(applicability_);
    attachCsvExport(applicability_, [this] {
        return fileNameOf(QStringLiteral("Применимость ") + chosenCode_, QStringLiteral(".csv"));
    });
    // Reading order, left to right and top to bottom.
    QWidget* order[] = {
        input_,        list_, searchButton_, card_->addToListWidget(), card_->linkWidget(),
        applicability_};
    if (kind == Kind::CrossCode)
        std::swap(order[1], order[2]);  // the button stands beside the input, the list below
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    clearCard();
    if (reader_)
        searchAsYouType();
}

void CodeSearchPage::buildOwnCodeSearch(QWidget* box) {
    greyCaption(QStringLiteral("Результаты поиска"), box, QRect(230, 28, 200, 22));
    countLabel_->setGeometry(20, 86, 200, 22);
    auto* list = new QListView(box);
    list->setObjectName(QStringLiteral("CodeListBox"));
    list->setAccessibleName(QStringLiteral("Найденные артикулы VEXO"));
    list->setGeometry(230, 55, 190, 130);
    list->setFont(arial(13));
    list->setUniformItemSizes(true);
    list->setItemDelegate(new RowHeightDelegate(18, list));
    hits_ = new CodeHitModel({{CodeHitModel::Column::Code, QString()}}, list);
    list_ = list;
}

void CodeSearchPage::buildCrossCodeSearch(QWidget* box) {
    greyCaption(QStringLiteral("Результаты поиска"), box, QRect(20, 95, 200, 22));
    countLabel_->setGeometry(223, 97, 200, 22);
    countLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* list = new QTreeView(box);
    list->setObjectName(QStringLiteral("TPCodeListBox"));
    list->setAccessibleName(QStringLiteral("Найденные артикулы других производителей"));
    list->setGeometry(26, 130, 400, 76);
    hits_ = new CodeHitModel({{CodeHitModel::Column::CrossCode, QStringLiteral("Артикул")},
                              {CodeHitModel::Column::Brand, QStringLiteral("Производитель")},
                              {CodeHitModel::Column::Code, QStringLiteral("VEXO")}},
                             list);
    list->setModel(hits_);
    list->header()->setSectionsClickable(false);
    // Sized by fitCodeColumns(): the last column fills the rest unless a code needs more.
    list->header()->setStretchLastSection(false);
    list->setRootIsDecorated(false);
    list->setIndentation(0);
    list->setTextElideMode(Qt::ElideRight);
    list->setUniformRowHeights(true);
    list->setFont(arial(15));
    list->setCursor(Qt::PointingHandCursor);
    list->setItemDelegate(new RowHeightDelegate(kCrossRowHeight, list));
    list->header()->setFont(list->font());
    list_ = list;
    fitCodeColumns();
}

void CodeSearchPage::focusInput() {
    input_->setFocus(Qt::ShortcutFocusReason);
    input_->selectAll();
}

void CodeSearchPage::clearCard() {
    card_->clear();
    applicability_->hide();
    heading_->hide();
}

void CodeSearchPage::reset() {
    partialSearch_.reset();
    partial_->end();
    clearCard();
    input_->clear();
    hits_->clear();
    countLabel_->hide();
}

void CodeSearchPage::searchAsYouType() {
    typingPause_ = new QTimer(this);
    typingPause_->setObjectName(QStringLiteral("TypingPause"));  // tests take it away
    typingPause_->setSingleShot(true);
    typingPause_->setInterval(kTypingPauseMs);
    connect(typingPause_, &QTimer::timeout, this, [this] {
        const QString text = catalogue::trimInput(input_->text());
        // "-" alone would list every product: a typed search waits for a code.
        const bool nothing = kind_ == Kind::CrossCode
                                 ? catalogue::normaliseCrossInput(text).isEmpty()
                                 : text.isEmpty();
        if (nothing) {
            countLabel_->hide();  // as a search of an empty input: the list stays
            clearCard();
            return;
        }
        reader_->searchCodes(kind_, text);
    });
    connect(reader_, &catalogue::CatalogueReader::codesFound, this,
            ui::guarded(this, &CodeSearchPage::foundWhileTyping));
    connect(reader_, &catalogue::CatalogueReader::searchFailed, this,
            ui::guarded([this](Kind kind, const QString& typed, const QString& message) {
                if (kind != kind_)
                    return;
                if (partialSearch_) {
                    // The rest of a result shown in part is read here instead: the list and its
                    // count end whole, and only a failure here is told.
                    if (*partialSearch_ == typed) {
                        partialSearch_.reset();
                        takeRestOfHits(catalogue_.searchCodes(kind_, typed));
                    }
                    return;
                }
                // Told once, as Enter would tell it, not once for every key that follows; a
                // reader that could not open says nothing (Enter searches here).
                if (message.isEmpty() || typingFailureTold_)
                    return;
                typingFailureTold_ = true;
                ui::MessageBox::showStandardError(message);
            }));
    connect(input_, &QLineEdit::textEdited, this, &CodeSearchPage::typed);
}

void CodeSearchPage::typed() {
    // Whatever runs now is for a text the user has gone past.
    reader_->dropSearch(kind_);
    partialSearch_.reset();
    partial_->end();
    typingPause_->start();
}

void CodeSearchPage::foundWhileTyping(Kind kind, const QString& typed,
                                      const catalogue::CodeSearchResult& result) {
    if (kind != kind_)
        return;
    if (partialSearch_) {
        // The rest of the search shown in part, unless the user searched anew since.
        if (*partialSearch_ == typed) {
            partialSearch_.reset();
            takeRestOfHits(result);
        }
        return;
    }
    typingFailureTold_ = false;
    clearCard();
    showHits(result);
}

void CodeSearchPage::search() {
    // The button and Enter search at once, on the window's connection; a search of the typing
    // pause would only repeat it.
    if (reader_) {
        typingPause_->stop();
        reader_->dropSearch(kind_);
    }
    typingFailureTold_ = false;
    clearCard();
    input_->setText(catalogue::trimInput(input_->text()));
    if (input_->text().isEmpty()) {
        countLabel_->hide();
        return;
    }
    hits_->clear();
    partialSearch_.reset();
    partial_->end();
    // A long result shows its first screenful now; the reader reads it whole meanwhile.
    const QString text = input_->text();
    bool more = false;
    catalogue::CodeSearchResult result =
        catalogue_.searchCodes(kind_, text, reader_ ? kFirstScreenRows : -1, &more);
    if (more)
        reader_->searchCodes(kind_, text);
    if (!result.hits.isEmpty())
        recent_->remember(text);
    showHits(result);
    // The one product searched for: its page at once. The page behind it shows the search as
    // it stands, for the way back.
    if (!more && result.hits.size() == 1) {
        emit productRequested(result.hits.first().productId);
        return;
    }
    if (more) {
        partialSearch_ = text;
        countLabel_->hide();  // told when the result is whole
        // Needed whole before the reader has answered: searched here.
        partial_->begin([this, text] {
            partialSearch_.reset();
            reader_->dropSearch(kind_);
            takeRestOfHits(catalogue_.searchCodes(kind_, text));
        });
    }
}

void CodeSearchPage::takeRestOfHits(const catalogue::CodeSearchResult& whole) {
    partial_->end();
    const int shown = hits_->hitCount();
    bool same = whole.hits.size() >= shown && whole.similar.isEmpty() && whole.byWords.isEmpty();
    for (int row = 0; same && row < shown; ++row)
        same = *hits_->hitAt(row) == whole.hits[row];
    // The same statement read again gives the hits shown first, and the list keeps its place
    // in them (a reset costs a list far less than thousands of inserted rows); a catalogue
    // changed in between shows the new result from its top.
    const QModelIndex current = list_->currentIndex();
    const bool selected = current.isValid() && list_->selectionModel()->isSelected(current);
    const int scrolled = list_->verticalScrollBar()->value();
    showHits(whole);
    if (same && current.isValid()) {
        QScopedValueRollback during(completing_, true);
        const QModelIndex again = hits_->index(current.row(), current.column());
        list_->selectionModel()->setCurrentIndex(
            again, selected ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                            : QItemSelectionModel::NoUpdate);
        list_->verticalScrollBar()->setValue(scrolled);
    }
}

void CodeSearchPage::showHits(const catalogue::CodeSearchResult& result) {
    const auto count = result.hits.size();
    hits_->setHits(result.hits, result.similar, result.byWords);
    if (kind_ == Kind::CrossCode) {
        // The headings span the list.
        auto* list = static_cast<QTreeView*>(list_);
        for (const int heading : {hits_->similarHeadingRow(), hits_->wordsHeadingRow()}) {
            if (heading >= 0)
                list->setFirstColumnSpanned(heading, QModelIndex(), true);
        }
        fitCodeColumns();
    }
    countLabel_->setText(QStringLiteral("Найдено продуктов: ") + QString::number(count));
    countLabel_->show();
    list_->scrollToTop();
}

void CodeSearchPage::fitCodeColumns() {
    // The competitor's code and the brand's own are what the user came for: neither is cut and
    // the list never scrolls sideways; the maker's name gives way (elided) when they need room.
    auto* list = static_cast<QTreeView*>(list_);
    const QFont font = list->font();
    const int frame = list->frameWidth();
    int inside = list->width() - 2 * frame;
    const int rowsRoom = list->height() - 2 * frame - list->header()->sizeHint().height();
    if (hits_->rowCount() * kCrossRowHeight > rowsRoom)
        inside -= list->verticalScrollBar()->sizeHint().width();
    const int cross =
        codeColumnWidth(font, hits_->texts(CodeHitModel::Column::CrossCode), kDesignedColumn, 4);
    const int own = codeColumnWidth(font, hits_->texts(CodeHitModel::Column::Code), 0, 4);
    const int brand = qBound(kNarrowestBrand, inside - cross - own, kDesignedColumn);
    list->header()->setMinimumSectionSize(20);
    list->setColumnWidth(0, cross);
    list->setColumnWidth(1, brand);
    list->setColumnWidth(2, qMax(own, inside - cross - brand));
}

void CodeSearchPage::itemChosen(int row) {
    const catalogue::CodeHit* hit = hits_->hitAt(row);
    const int productId = hit->productId;
    // What the user opened is kept as a search of its code (not of the prefix typed on the way):
    // the competitor's code in the cross search, the brand's own where that is what was found.
    recent_->remember(kind_ == Kind::CrossCode && !hit->crossCode.isEmpty() ? hit->crossCode
                                                                            : hit->code);
    chosenCode_ = hit->code;
    card_->show(productId, catalogue_.card(productId));
    applicability_->showResult(
        [&] { applicabilityRows_->setRows(catalogue_.applicability(productId)); });
    applicability_->show();
    heading_->show();
    applicability_->fitRows();
    applicability_->viewport()->update();
}

}  // namespace vexo::pages

#include "CodeSearchPage.moc"
