/*
 * Builds the two code-search pages and the product card they share, then runs their searches. Each
 * page reads its input on the button or on Enter, runs a query with the typed text, and copies
 * every result row into a TagListModel as a display text tagged with the product id. Choosing a
 * row passes that tag to ProductCard::show. The details link opens the product on the main form.
 * The card's query is the page's CardQuery, the same one the search uses, so showing a card
 * replaces the search result set. The list keeps its own copies, so it is unaffected.
 */
#include "pages/CodeSearchPages.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>

#include "app/MainForm.h"
#include "catalogue/Sql.h"
#include "pages/ProductPage.h"
#include "ui/Guarded.h"

namespace vexo::pages {

namespace {

// The caption belongs to parent and is always 22 px high; only the width is optional.
QLabel* greyCaption(const QString& text, QWidget* parent, int x, int y, int w = 200) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 22);
    l->setStyleSheet(QStringLiteral("color: #999999; font: bold 16px \"Arial\";"));
    return l;
}

QFont arial(int px) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(px);
    return f;
}

// Code units up to 0x20 cover the space and every C0 control such as tab or newline; a
// non-breaking space (0xA0) is not trimmed.
bool isBlankOrControl(QChar c) {
    return c.unicode() <= 0x20;
}

}  // namespace

// Walks in from both ends without touching the middle, so "\t a b \n" gives "a b". An all-blank
// string ends with b == e and returns empty.
QString trimInput(const QString& s) {
    int b = 0;
    int e = static_cast<int>(s.size());
    while (b < e && isBlankOrControl(s[b]))
        ++b;
    while (e > b && isBlankOrControl(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// Drops every colon, comma, hyphen, dot and space anywhere in the code, then trims what is left at
// the ends, such as tabs. For example "AB-12.3 4" becomes "AB1234".
QString normaliseCrossInput(const QString& s) {
    QString t = s;
    for (const char* c : {":", ",", "-", ".", " "})
        t.remove(QLatin1String(c));
    return trimInput(t);
}

// The three Y values and the two heights place the link, heading and grid, so one card serves both
// page layouts. build must run before clear, show or productId, because it sets every pointer they
// use.
void ProductCard::build(QWidget* sheet, db::Query& cardQuery, db::Query& appl,
                        const QString& imageName, const QString& codeName, const QString& groupName,
                        const QString& descriptionName, const QString& linkName,
                        const QString& headingName, const QString& gridName, int boxHeight,
                        int linkY, int headingY, int gridY, int gridHeight) {
    // The queries are not owned here; they are the page's members and must outlive the card.
    query = &cardQuery;
    applQuery = &appl;
    auto* box = new QGroupBox(sheet);
    box->setObjectName(QStringLiteral("Card") + gridName);
    box->setGeometry(470, 10, 520, boxHeight);
    image = new DBImage(imageName, box);
    image->setGeometry(20, 30, 150, 150);
    // The image and the two DBText fields read the current record of the card query, under the
    // columns image1, name and grp_name, while their data source is on.
    image->bind(query, QStringLiteral("image1"));
    greyCaption(QStringLiteral("Артикул Vexo"), box, 190, 30, 120);
    greyCaption(QStringLiteral("Группа"), box, 190, 62, 120);
    greyCaption(QStringLiteral("Наименование"), box, 190, 95, 120);
    code = new DBText(codeName, box);
    code->setGeometry(310, 30, 200, 22);
    code->setFont(arial(15));
    code->bind(query, QStringLiteral("name"));
    group = new DBText(groupName, box);
    group->setGeometry(310, 62, 200, 22);
    group->setFont(arial(15));
    group->bind(query, QStringLiteral("grp_name"));
    // The description is not bound to the query: show fills it by hand and clear empties it.
    description = new QLabel(box);
    description->setObjectName(descriptionName);
    description->setGeometry(310, 95, 164, 65);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text, so a description from the database is never read as rich text.
    description->setTextFormat(Qt::PlainText);
    description->setFont(arial(13));
    detailsLink =
        new LinkLabel(linkName, QString(), QStringLiteral("полная информация о детали"), box);
    detailsLink->setGeometry(290, linkY, 220, 20);
    heading = new QLabel(QStringLiteral("Применимость"), sheet);
    heading->setObjectName(headingName);
    heading->setGeometry(6, headingY, 400, 24);
    heading->setStyleSheet(QStringLiteral("color: #999999; font: bold 17px \"Arial\";"));
    // The applicability grid and its heading sit on the sheet, below the box, and are fed by the
    // applicability query.
    grid = new DBGrid(gridName, appl, applicabilityColumns(false), 45, 27, sheet);
    grid->setGeometry(6, gridY, 990, gridHeight);
    grid->setDataFont(arial(12));
    grid->setSelectionColour(QStringLiteral("white"));
    // A new card starts in the cleared state, with nothing shown.
    clear();
}

// Only the three bound widgets follow the query; the description is set separately.
void ProductCard::setDataSource(bool on) {
    image->setDataSourceEnabled(on);
    code->setDataSourceEnabled(on);
    group->setDataSourceEnabled(on);
}

// This hides and unbinds but leaves both queries open; closeQueries is what closes them.
void ProductCard::clear() {
    setDataSource(false);
    description->clear();
    grid->hide();
    heading->hide();
    detailsLink->hide();
}

void ProductCard::show(int productId) {
    query->close();
    // The SQL is set again on every call because a search may have left its own SQL in this query.
    query->setSql(QString::fromUtf8(sql::kCard));
    query->bindInt(0, productId);
    query->open();
    query->first();
    setDataSource(true);
    // When no product has this id the query is at eof, and the description is left empty rather
    // than read.
    description->setText(query->eof() ? QString() : query->asString(QStringLiteral("description")));
    applQuery->close();
    // The applicability SQL is set only on first use, since nothing else changes this query's SQL.
    if (applQuery->sql().isEmpty())
        applQuery->setSql(QString::fromUtf8(sql::kApplicability));
    applQuery->bindInt(0, productId);
    applQuery->open();
    grid->show();
    heading->show();
    detailsLink->show();
    // The rows are fitted only after the new applicability result is open, so they match its row
    // count.
    grid->fitRows();
    grid->viewport()->update();
}

void ProductCard::closeQueries() {
    query->close();
    applQuery->close();
}

// Returns 0 when the query is closed, past its last row, or lacks an id column. The link handlers
// treat 0 as nothing to open.
int ProductCard::productId() const {
    if (!query->isOpen() || query->eof() || query->columnIndex(QStringLiteral("id")) < 0)
        return 0;
    return query->asInt(QStringLiteral("id"));
}

// ---------------------------------------------------------------------------------------------

CodeSearchPage::CodeSearchPage(app::TMainForm& main, QWidget* sheet)
    : QObject(sheet), CardQuery(main.Conn), ApplQuery(main.Conn), main_(main) {
    auto* box = new QGroupBox(sheet);
    box->setObjectName(QStringLiteral("CodeSearchBox"));
    box->setGeometry(6, 10, 440, 200);
    box->setStyleSheet(QStringLiteral("#CodeSearchBox { background: white; }"));
    greyCaption(QStringLiteral("Код запчасти (артикул)"), box, 20, 28, 200);
    Edit1 = new QLineEdit(box);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(20, 55, 190, 25);
    Edit1->setFont(arial(15));
    // The filter lets Enter start the search, through eventFilter and Edit1KeyUp.
    Edit1->installEventFilter(this);
    AdvGlassButton2 = new QPushButton(QStringLiteral("Искать"), box);
    AdvGlassButton2->setObjectName(QStringLiteral("AdvGlassButton2"));
    AdvGlassButton2->setGeometry(80, 158, 130, 25);
    connect(AdvGlassButton2, &QPushButton::clicked, this,
            ui::guarded(this, &CodeSearchPage::AdvGlassButton2Click));
    greyCaption(QStringLiteral("Результаты поиска"), box, 230, 28, 200);
    CodeListBox = new QListView(box);
    CodeListBox->setObjectName(QStringLiteral("CodeListBox"));
    CodeListBox->setGeometry(230, 55, 190, 130);
    CodeListBox->setFont(arial(13));
    CodeListBox->setUniformItemSizes(true);
    CodeListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    CodeListBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CodeListBox->setStyleSheet(QStringLiteral("QListView::item { height: 18px; }"));
    // This is a single column with an empty header, against the three headed columns of the cross
    // list.
    codeList = new TagListModel({QString()}, CodeListBox);
    CodeListBox->setModel(codeList);
    // selectionChanged also fires when the list is emptied. The hasSelection test keeps that from
    // showing a card.
    connect(CodeListBox->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            ui::guarded([this] {
                if (CodeListBox->selectionModel()->hasSelection())
                    CodeListBoxSelect();
            }));
    SearchResultLabel = new QLabel(box);
    SearchResultLabel->setObjectName(QStringLiteral("SearchResultLabel"));
    SearchResultLabel->setGeometry(20, 86, 200, 22);
    SearchResultLabel->setStyleSheet(QStringLiteral("color: #999999; font: 15px \"Arial\";"));
    SearchResultLabel->hide();

    // Card box 200 high, link at 170, heading at 224, grid at 250 and 321 high.
    card.build(sheet, CardQuery, ApplQuery, QStringLiteral("SearchCodeImage"),
               QStringLiteral("DBText1"), QStringLiteral("DBText2"),
               QStringLiteral("LMDSimpleLabel1"), QStringLiteral("JvLinkLabel1"),
               QStringLiteral("Label9"), QStringLiteral("ResultGrid3"), 200, 170, 224, 250, 321);
    connect(card.detailsLink, &LinkLabel::linkClicked, this,
            ui::guarded(this, &CodeSearchPage::JvLinkLabel1LinkClick));
}

// The key release is acted on but still passed on through the base class, so the line edit gets
// every key as usual.
bool CodeSearchPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1 && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        ui::guarded([this, key] { Edit1KeyUp(key); })();
    }
    return QObject::eventFilter(watched, event);
}

void CodeSearchPage::reset() {
    card.clear();
    Edit1->clear();
    codeList->clear();
    SearchResultLabel->hide();
}

void CodeSearchPage::closeQueries() {
    card.closeQueries();
}

// The card is cleared before anything else, and the trimmed text is written back into the input.
// Blank input only hides the count: the previous hits stay listed.
void CodeSearchPage::AdvGlassButton2Click() {
    card.clear();
    Edit1->setText(trimInput(Edit1->text()));
    if (Edit1->text().isEmpty()) {
        SearchResultLabel->hide();
        return;
    }
    codeList->clear();
    CardQuery.setSql(QString::fromUtf8(sql::kCodeSearch));
    // The text is wrapped in %, the SQL wildcard for any run of characters, on both sides.
    CardQuery.bindText(0, QLatin1Char('%') + Edit1->text() + QLatin1Char('%'));
    CardQuery.open();
    QStringList texts;
    std::vector<int> tags;
    // Rows are read by index with valueAt, so the query's cursor is not moved.
    texts.reserve(CardQuery.recordCount());
    tags.reserve(CardQuery.recordCount());
    const int name = CardQuery.columnIndex(QStringLiteral("name"));
    const int id = CardQuery.columnIndex(QStringLiteral("id"));
    for (int r = 0; r < CardQuery.recordCount(); ++r) {
        texts << db::Query::toDisplayString(CardQuery.valueAt(r, name));
        tags.push_back(CardQuery.valueAt(r, id).toInt());
    }
    // Row r of the list carries as its tag the id of result row r, which CodeListBoxSelect hands
    // to the card.
    codeList->reset(std::move(texts), std::move(tags));
    // With no hits the label reads the count 0 over an empty list.
    SearchResultLabel->setText(QStringLiteral("Найдено продуктов: ") +
                               QString::number(CardQuery.recordCount()));
    SearchResultLabel->show();
}

void CodeSearchPage::Edit1KeyUp(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        AdvGlassButton2Click();
}

// The current index is used, not the selection; an invalid index means nothing to show.
void CodeSearchPage::CodeListBoxSelect() {
    const QModelIndex current = CodeListBox->currentIndex();
    if (!current.isValid())
        return;
    card.show(codeList->tag(current.row()));
}

// A productId of 0 means no product is shown, so nothing is opened.
void CodeSearchPage::JvLinkLabel1LinkClick() {
    if (const int id = card.productId())
        main_.ShowProduct(id, false);
}

// ---------------------------------------------------------------------------------------------

CrossSearchPage::CrossSearchPage(app::TMainForm& main, QWidget* sheet)
    : QObject(sheet), CardQuery(main.Conn), ApplQuery(main.Conn), main_(main) {
    auto* box = new QGroupBox(sheet);
    box->setObjectName(QStringLiteral("CrossSearchBox"));
    box->setGeometry(6, 10, 440, 210);
    box->setStyleSheet(QStringLiteral("#CrossSearchBox { background: white; }"));
    greyCaption(QStringLiteral("Код запчасти (артикул)"), box, 20, 28, 200);
    Edit2 = new QLineEdit(box);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(20, 55, 190, 25);
    Edit2->setFont(arial(15));
    Edit2->installEventFilter(this);
    LMDButton1 = new QPushButton(QStringLiteral("Искать"), box);
    LMDButton1->setObjectName(QStringLiteral("LMDButton1"));
    // Here the button sits beside the input, unlike the own-code page, where it sits below.
    LMDButton1->setGeometry(290, 60, 130, 25);
    connect(LMDButton1, &QPushButton::clicked, this,
            ui::guarded(this, &CrossSearchPage::LMDButton1Click));
    greyCaption(QStringLiteral("Результаты поиска"), box, 20, 95, 200);
    SearchTPResultLabel = new QLabel(box);
    SearchTPResultLabel->setObjectName(QStringLiteral("SearchTPResultLabel"));
    SearchTPResultLabel->setGeometry(223, 97, 200, 22);
    SearchTPResultLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SearchTPResultLabel->setStyleSheet(QStringLiteral("color: #999999; font: 15px \"Arial\";"));
    SearchTPResultLabel->hide();
    TPCodeListBox = new QTreeView(box);
    TPCodeListBox->setObjectName(QStringLiteral("TPCodeListBox"));
    TPCodeListBox->setGeometry(26, 130, 400, 76);
    // Each row text carries the three fields in this header order, separated by ';'.
    crossList = new TagListModel(
        {QStringLiteral("Артикул"), QStringLiteral("Производитель"), QStringLiteral("VEXO")},
        TPCodeListBox);
    TPCodeListBox->setModel(crossList);
    TPCodeListBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TPCodeListBox->header()->setSectionsClickable(false);
    TPCodeListBox->header()->setStretchLastSection(true);
    TPCodeListBox->setColumnWidth(0, 150);
    TPCodeListBox->setColumnWidth(1, 150);
    TPCodeListBox->setRootIsDecorated(false);
    TPCodeListBox->setIndentation(0);
    TPCodeListBox->setTextElideMode(Qt::ElideRight);
    TPCodeListBox->setUniformRowHeights(true);
    TPCodeListBox->setFont(arial(15));
    TPCodeListBox->setCursor(Qt::PointingHandCursor);
    // With no horizontal scroll bar, long fields are cut off on the right instead.
    TPCodeListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(TPCodeListBox->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            ui::guarded([this] {
                if (TPCodeListBox->selectionModel()->hasSelection())
                    TPCodeListBoxSelect();
            }));

    card.build(sheet, CardQuery, ApplQuery, QStringLiteral("SearchTPCodeImage"),
               QStringLiteral("DBText5"), QStringLiteral("DBText6"),
               QStringLiteral("LMDSimpleLabel2"), QStringLiteral("JvLinkLabel5"),
               QStringLiteral("Label20"), QStringLiteral("ResultGrid5"), 210, 180, 234, 259, 311);
    connect(card.detailsLink, &LinkLabel::linkClicked, this,
            ui::guarded(this, &CrossSearchPage::JvLinkLabel5LinkClick));
}

bool CrossSearchPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit2 && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        ui::guarded([this, key] { Edit2KeyUp(key); })();
    }
    return QObject::eventFilter(watched, event);
}

void CrossSearchPage::reset() {
    card.clear();
    Edit2->clear();
    crossList->clear();
    SearchTPResultLabel->hide();
}

void CrossSearchPage::closeQueries() {
    card.closeQueries();
}

// The input keeps only the trimmed text; the fuller normal form goes only to the query.
void CrossSearchPage::LMDButton1Click() {
    card.clear();
    Edit2->setText(trimInput(Edit2->text()));
    if (Edit2->text().isEmpty()) {
        SearchTPResultLabel->hide();
        return;
    }
    crossList->clear();
    const QString input = normaliseCrossInput(Edit2->text());
    CardQuery.setSql(QString::fromUtf8(sql::kCrossSearch));
    // The cross query gets the normalised code as it is, with no wildcards.
    CardQuery.bindText(0, input);
    CardQuery.open();
    CardQuery.first();
    QStringList texts;
    std::vector<int> tags;
    // Only when the cross query finds nothing are the brand's own codes searched, by substring.
    if (CardQuery.recordCount() > 0) {
        for (; !CardQuery.eof(); CardQuery.next()) {
            texts << CardQuery.asString(QStringLiteral("code")) + QLatin1Char(';') +
                         CardQuery.asString(QStringLiteral("brand")) + QLatin1Char(';') +
                         CardQuery.asString(QStringLiteral("name"));
            tags.push_back(CardQuery.asInt(QStringLiteral("id")));
        }
    } else {
        // The fallback reuses the same query, so its rows replace the empty cross result.
        CardQuery.setSql(QString::fromUtf8(sql::kOwnCodeFallback));
        CardQuery.bindText(0, QLatin1Char('%') + input + QLatin1Char('%'));
        CardQuery.open();
        for (CardQuery.first(); !CardQuery.eof(); CardQuery.next()) {
            // Own-code hits have an empty maker's code, the brand as maker, and the brand's code.
            texts << QStringLiteral(";VEXO;") + CardQuery.asString(QStringLiteral("name"));
            tags.push_back(CardQuery.asInt(QStringLiteral("id")));
        }
    }
    crossList->reset(std::move(texts), std::move(tags));
    // The count comes from whichever query ran last, so in the fallback case it is the fallback's
    // count.
    SearchTPResultLabel->setText(QStringLiteral("Найдено продуктов: ") +
                                 QString::number(CardQuery.recordCount()));
    SearchTPResultLabel->show();
}

void CrossSearchPage::Edit2KeyUp(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        LMDButton1Click();
}

// The card shows the id tagged on the current row.
void CrossSearchPage::TPCodeListBoxSelect() {
    const QModelIndex current = TPCodeListBox->currentIndex();
    if (!current.isValid())
        return;
    card.show(crossList->tag(current.row()));
}

void CrossSearchPage::JvLinkLabel5LinkClick() {
    if (const int id = card.productId())
        main_.ShowProduct(id, false);
}

}  // namespace vexo::pages
