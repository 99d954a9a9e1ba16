/*
 * Shows one product: its title, back link, large picture and up to four thumbnails, a two-row
 * details grid, an add-to-list button and the grid of where the part applies. showProduct fills
 * every part from the catalogue for one product id, and clear empties them. printed() reads the
 * printed product back from the widgets, so the print preview and the PDF show what the page
 * shows. The back link depends on where the product was opened from: search, or the update
 * results, and goBack follows whichever of the two is set.
 */
#include "pages/ProductPage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include "catalogue/Catalogue.h"
#include "pages/Columns.h"
#include "pages/Looks.h"
#include "pages/ProductPrint.h"
#include "pages/widgets/AddToList.h"
#include "pages/widgets/CopyMenu.h"
#include "pages/widgets/DataGrid.h"
#include "pages/widgets/GridExport.h"
#include "pages/widgets/GridFocus.h"
#include "pages/widgets/LinkLabel.h"
#include "pages/widgets/PictureView.h"
#include "ui/FileDialog.h"
#include "ui/Guarded.h"

namespace vexo::pages {

namespace {

// Inset on every side of a details cell; fitDetailsRows uses the same value, so the measured
// heights match the painted text.
constexpr int kCellPadding = 4;

// The details grid's cells: their own background, multi-line text with padding, and only
// horizontal lines.
class DetailsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints the whole cell itself: background, font and colour come from the item, with white and
    // black when it sets none.
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        p->save();
        const QBrush bg = index.data(Qt::BackgroundRole).value<QBrush>();
        p->fillRect(option.rect, bg.style() == Qt::NoBrush ? QBrush(Qt::white) : bg);
        p->setFont(index.data(Qt::FontRole).value<QFont>());
        const QVariant fg = index.data(Qt::ForegroundRole);
        p->setPen(fg.isValid() ? fg.value<QBrush>().color() : QColor(Qt::black));
        // Wraps the text within the cell less the padding, so a long size or contents text takes
        // several lines.
        p->drawText(option.rect.adjusted(kCellPadding, kCellPadding, -kCellPadding, -kCellPadding),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                    index.data(Qt::DisplayRole).toString());
        p->setPen(hairline(QColor(0xDA, 0xDA, 0xDA)));
        // Only a bottom line is drawn, so the rows are parted by horizontal lines and the grid
        // itself stays off.
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        // Restores the painter, so the pen and font set here do not reach the next cell.
        p->restore();
    }
};

// The details grid copies its selected cells with the clipboard keys.
class DetailsGrid : public QTableWidget {
public:
    // Fixed at two rows by two columns: caption and value for the size and for the contents.
    DetailsGrid(QWidget* parent) : QTableWidget(2, 2, parent) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->matches(QKeySequence::Copy)) {
            copySelection();
            return;
        }
        QTableWidget::keyPressEvent(e);
    }
    // The frame shows the focus, as on the grids; the cells stay as they are.
    void paintEvent(QPaintEvent* e) override {
        QTableWidget::paintEvent(e);
        if (!hasFocus())
            return;
        QPainter p(viewport());
        p.setPen(QColor(QLatin1String(kFocusFrameColour)));
        // The rectangle is one pixel smaller to the right and bottom, so its right and bottom
        // edges stay inside the viewport.
        p.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
    }
    void focusInEvent(QFocusEvent* e) override {
        QTableWidget::focusInEvent(e);
        // Repaints so the frame appears or disappears at once when focus changes.
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QTableWidget::focusOutEvent(e);
        viewport()->update();
    }

private:
    // Copies the selected cells as tab-separated text, one line per row. Rows with nothing
    // selected are skipped; example: both cells of the first row selected give caption TAB value.
    // With no selection the clipboard is left alone.
    void copySelection() {
        QStringList lines;
        for (int r = 0; r < rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < columnCount(); ++c) {
                const QTableWidgetItem* it = item(r, c);
                if (it && it->isSelected())
                    cells << it->text();
            }
            if (!cells.isEmpty())
                lines << cells.join(QLatin1Char('\t'));
        }
        if (!lines.isEmpty())
            QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    }
};

// Caption and value cells share one background, so the two columns look like one band.
QTableWidgetItem* captionCell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFont(arial(16, true));
    item->setForeground(QColor(0x99, 0x99, 0x99));
    item->setBackground(QColor(0xF5, 0xF5, 0xF5));
    return item;
}

QTableWidgetItem* valueCell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFont(arial(13));
    item->setForeground(QColor(Qt::black));
    item->setBackground(QColor(0xF5, 0xF5, 0xF5));
    return item;
}

}  // namespace

ProductPage::ProductPage(catalogue::Catalogue& catalogue, CopyMenu& copyMenu, QWidget* parent)
    : QWidget(parent), catalogue_(catalogue) {
    setObjectName(QStringLiteral("PageProduct"));
    QWidget* title = titlePanel(QStringLiteral("ProductTitlePanel"), this, QRect(10, 10, 990, 42));
    title_ = new QLabel(title);
    title_->setObjectName(QStringLiteral("DBText3"));
    title_->setGeometry(10, 0, 700, 42);
    title_->setTextFormat(Qt::PlainText);
    title_->setStyleSheet(QStringLiteral("font: bold 16px \"Arial\"; color: #323232;"));
    title_->setProperty("fieldLabel", true);
    copyMenu.attach(title_);
    // This back link and the updates link share the right edge of the title; showProduct shows one
    // of them at a time.
    searchLink_ = new LinkLabel(QStringLiteral("JvLinkLabel2"), QStringLiteral("← "),
                                QStringLiteral("на страницу поиска"), title);
    searchLink_->setGeometry(700, 0, 280, 42);
    searchLink_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    updatesLink_ = new LinkLabel(QStringLiteral("JvLinkLabel4"), QStringLiteral("← "),
                                 QStringLiteral("на страницу обновлений продукции"), title);
    updatesLink_->setGeometry(640, 0, 340, 42);
    updatesLink_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    updatesLink_->hide();
    connect(searchLink_, &LinkLabel::linkClicked, this, &ProductPage::searchRequested);
    connect(updatesLink_, &LinkLabel::linkClicked, this, &ProductPage::updateResultsRequested);

    bigPicture_ = new PictureView(QStringLiteral("ProdImageBig"), this);
    bigPicture_->setGeometry(10, 70, 230, 140);
    bigPicture_->setFocusPolicy(Qt::StrongFocus);
    copyMenu.attach(bigPicture_);
    connect(bigPicture_, &PictureView::clicked, this, ui::guarded([this] {
                emit imageRequested(bigPicture_->bytes(),
                                    QStringLiteral("Изображение: ") + title_->text());
            }));
    // Thumbnails sit 60 px apart at x = 10, 70, 130, 190, each 50 by 50; a click shows that slot's
    // picture in the large view.
    for (int i = 0; i < 4; ++i) {
        auto* t = new PictureView(QStringLiteral("ProdImage%1").arg(i + 1), this);
        t->setGeometry(10 + 60 * i, 220, 50, 50);
        t->setFocusPolicy(Qt::StrongFocus);
        connect(t, &PictureView::clicked, this, ui::guarded([this, i] { showPicture(i); }));
        thumbnails_[i] = t;
    }
    copyMenu.attach(thumbnails_[0]);

    details_ = new DetailsGrid(this);
    details_->setObjectName(QStringLiteral("ProdDetailsGrid"));
    details_->setGeometry(260, 70, 530, 184);
    details_->horizontalHeader()->hide();
    details_->verticalHeader()->hide();
    details_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    details_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    details_->setAccessibleName(QStringLiteral("Габариты и комплектация"));
    // A tab stop, so that the keyboard reaches it for reading and the clipboard keys.
    details_->setFocusPolicy(Qt::StrongFocus);
    details_->setTabKeyNavigation(false);
    details_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    details_->setWordWrap(true);
    details_->setShowGrid(false);
    details_->setItemDelegate(new DetailsDelegate(details_));
    details_->setStyleSheet(QStringLiteral("QTableWidget { border: none; background: white; }"));
    copyMenu.attach(details_);

    // In the free place right of the details.
    addToList_ = new QPushButton(QStringLiteral("В список клиента"), this);
    addToList_->setObjectName(QStringLiteral("AddToListButton"));
    addToList_->setAccessibleName(addToListText());
    addToList_->setToolTip(addToListText() + QStringLiteral(" (Insert)"));
    addToList_->setGeometry(810, 70, 180, 30);
    addToList_->setAutoDefault(false);
    connect(addToList_, &QPushButton::clicked, this, ui::guarded([this](bool) {
                // No product shown (id 0) gives no request; showProduct also disables the button
                // then.
                if (productId_ > 0)
                    emit addToListRequested(productId_);
            }));

    applicabilityHeading_ = new QLabel(QStringLiteral("Применимость"), this);
    applicabilityHeading_->setObjectName(QStringLiteral("StaticText1"));
    applicabilityHeading_->setGeometry(10, 300, 990, 22);
    applicabilityHeading_->setTextFormat(Qt::PlainText);
    applicabilityHeading_->setStyleSheet(
        QStringLiteral("font: bold 16px \"Arial\"; color: #999999;"));

    applicabilityRows_ = newApplicabilityModel(ApplicabilityGrid::ProductPage, this);
    applicability_ = new DataGrid(QStringLiteral("ResultGrid4"), applicabilityRows_, 40, 37, this);
    applicability_->setGeometry(11, 330, 990, 270);
    applicability_->setAccessibleName(QStringLiteral("Применимость детали"));
    applicability_->setFont(arial(12));
    applicability_->setSelectionColour(QStringLiteral("white"));
    copyMenu.attach(applicability_);
    // The file name is built when exporting, so it carries the code of the product shown at that
    // time.
    attachCsvExport(applicability_, [this] {
        return fileNameOf(QStringLiteral("Применимость ") + code_, QStringLiteral(".csv"));
    });
    // Reading order: the back link at the top right, the pictures, the details, then the
    // applicability.
    setTabOrder(searchLink_, updatesLink_);
    setTabOrder(updatesLink_, bigPicture_);
    QWidget* previous = bigPicture_;
    for (PictureView* t : thumbnails_) {
        setTabOrder(previous, t);
        previous = t;
    }
    setTabOrder(previous, details_);
    setTabOrder(details_, addToList_);
    setTabOrder(addToList_, applicability_);

    // The window's Ctrl+P and Ctrl+Shift+S do the same; the menu names them.
    auto* print = new QAction(QStringLiteral("Печать…\tCtrl+P"), this);
    connect(print, &QAction::triggered, this, ui::guarded([this](bool) { printPreview(); }));
    auto* pdf = new QAction(QStringLiteral("Сохранить в PDF…\tCtrl+Shift+S"), this);
    connect(pdf, &QAction::triggered, this, ui::guarded([this](bool) { saveAsPdf(); }));
    addActions({print, pdf});
    // The product id is read at the time of the key, so the shortcut acts on the product shown
    // then; with WidgetWithChildrenShortcut it works while the focus is anywhere on the page.
    attachAddToList(
        this, [this] { return productId_; },
        [this](int productId) { emit addToListRequested(productId); },
        Qt::WidgetWithChildrenShortcut);
    // A right click on the page offers its actions, print and PDF among them.
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

PrintedProduct ProductPage::printed() const {
    PrintedProduct p;
    p.title = title_->text();
    p.code = code_;
    p.picture = bigPicture_->bytes();
    // The items can be missing after clear(), which deletes them with clearContents, hence the
    // checks for null.
    const QTableWidgetItem* size = details_->item(0, 1);
    const QTableWidgetItem* contents = details_->item(1, 1);
    p.size = size ? size->text() : QString();
    p.contents = contents ? contents->text() : QString();
    p.applicability = applicability_->shownRows();
    return p;
}

void ProductPage::printPreview() {
    previewProduct(this, printed());
}

void ProductPage::saveAsPdf() {
    // The suggested file name is made from the code of the product shown; printed() is read only
    // when the chosen path is written.
    ui::saveAs(this, QStringLiteral("Сохранить в PDF"), pdfFileName(code_),
               QStringLiteral("Документ PDF (*.pdf)"),
               [this](const QString& path, QString* failure) {
                   return writeProductPdf(printed(), path, failure);
               });
}

// Sets each row's height to its tallest wrapped cell. The text is measured in a rect of the column
// width less both paddings, and 100000 high so the measure is never cut short. Height = max(27, h
// + 2×4 + 4); example: a text 20 px high gives 20 + 8 + 4 = 32.
void ProductPage::fitDetailsRows() {
    for (int r = 0; r < details_->rowCount(); ++r) {
        int h = 0;
        for (int c = 0; c < details_->columnCount(); ++c) {
            const QTableWidgetItem* item = details_->item(r, c);
            if (!item)
                continue;
            const QFontMetrics fm(item->font());
            const int w = details_->columnWidth(c) - 2 * kCellPadding;
            h = qMax(
                h,
                fm.boundingRect(QRect(0, 0, w, 100000), Qt::TextWordWrap, item->text()).height());
        }
        details_->setRowHeight(r, qMax(27, h + 2 * kCellPadding + 2 * 2));
    }
}

void ProductPage::setDetails(const QString& size, const QString& contents) {
    // clearContents deletes the old items but keeps the 2×2 size, so the four setItem calls below
    // fill it again.
    details_->clearContents();
    details_->setColumnWidth(0, 150);
    // 150 + 350 = 500 px inside the 530 px grid, and fitDetailsRows measures against these widths,
    // so they are set before it is called.
    details_->setColumnWidth(1, 350);
    details_->setItem(0, 0, captionCell(QStringLiteral(" Габариты")));
    details_->setItem(0, 1, valueCell(size));
    details_->setItem(1, 0, captionCell(QStringLiteral(" Комплектация")));
    details_->setItem(1, 1, valueCell(contents));
    fitDetailsRows();
}

void ProductPage::showProduct(int productId, ProductOrigin origin) {
    // A missing product leaves every text empty, sets productId_ to 0 and disables the button.
    const std::optional<catalogue::Product> product = catalogue_.product(productId);
    title_->setText(product ? product->title : QString());
    setDetails(product ? product->size : QString(), product ? product->contents : QString());
    code_ = product ? product->code : QString();
    productId_ = product ? productId : 0;
    addToList_->setEnabled(productId_ > 0);
    applicabilityHeading_->setText(QStringLiteral("Применимость детали ") + code_);
    applicability_->setAccessibleName(applicabilityHeading_->text());
    // The applicability is asked for the given id even when the product itself is missing.
    applicability_->showResult(
        [&] { applicabilityRows_->setRows(catalogue_.applicability(productId)); });
    applicability_->fitRows();
    int shown = 0;
    for (int i = 0; i < 4; ++i) {
        thumbnails_[i]->setPicture(product ? product->images[i] : QByteArray());
        thumbnails_[i]->setVisible(!thumbnails_[i]->isEmpty());
        shown += thumbnails_[i]->isEmpty() ? 0 : 1;
    }
    // Accessible names count only the shown thumbnails: pictures in slots 0 and 2 are named 1 of 2
    // and 2 of 2.
    for (int i = 0, n = 0; i < 4; ++i) {
        if (!thumbnails_[i]->isEmpty())
            thumbnails_[i]->setAccessibleName(
                QStringLiteral("Миниатюра %1 из %2").arg(++n).arg(shown));
    }
    // The large view starts with the first slot; when that slot is empty it stays hidden even if
    // later slots hold pictures.
    showPicture(0);
    // The origin chooses the back link, and goBack then follows whichever link is visible.
    searchLink_->setVisible(origin != ProductOrigin::UpdateResults);
    updatesLink_->setVisible(origin == ProductOrigin::UpdateResults);
}

void ProductPage::showPicture(int index) {
    // The large view shows the thumbnail's picture; it is hidden when that field is empty.
    bigPicture_->setPicture(thumbnails_[index]->bytes());
    bigPicture_->setAccessibleName(QStringLiteral("Фото: ") + code_);
    bigPicture_->setVisible(!bigPicture_->isEmpty());
}

void ProductPage::goBack() {
    // isVisibleTo(this) is checked rather than isVisible, so the answer is right even while the
    // page itself is hidden.
    if (updatesLink_->isVisibleTo(this))
        emit updateResultsRequested();
    else
        emit searchRequested();
}

void ProductPage::focusMainControl() {
    applicability_->setFocus(Qt::OtherFocusReason);
}

// Empties texts, details, applicability and pictures; the product id, the button state and the
// back links keep their values.
void ProductPage::clear() {
    title_->clear();
    code_.clear();
    details_->clearContents();
    applicability_->showResult([this] { applicabilityRows_->setRows({}); });
    bigPicture_->clear();
    for (PictureView* t : thumbnails_)
        t->clear();
}

}  // namespace vexo::pages
