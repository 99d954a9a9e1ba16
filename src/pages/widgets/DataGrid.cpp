#include "pages/widgets/DataGrid.h"

#include "pages/widgets/PartialResult.h"

#include "pages/Looks.h"
#include "pages/widgets/GridFocus.h"
#include "pages/widgets/ItemRoles.h"

#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <climits>

namespace vexo::pages {

namespace {

// Multi-line cells with only horizontal lines, as the catalogue grids draw them.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        opt.state &= ~QStyle::State_HasFocus;
        opt.rect.adjust(4, 0, -4, 0);
        QStyledItemDelegate::paint(p, opt, index);
        p->save();
        p->setPen(hairline(QColor(0xDA, 0xDA, 0xDA)));
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        const int width = qMax(10, option.rect.width() - 8);
        const QFontMetrics fm(option.font);
        const QRect r = fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text);
        return {width, r.height() + 2 * 2};
    }
};

// Header captions wrap onto a second line when the column is narrow, as the catalogue's grids
// always showed them.
class WrappingHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override {
        p->save();
        p->fillRect(rect, Qt::white);
        p->setPen(hairline(QColor(0xDA, 0xDA, 0xDA)));
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
        p->setPen(QColor(0x99, 0x99, 0x99));
        p->setFont(font());
        const QString text =
            model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        const bool sorted = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex;
        p->drawText(rect.adjusted(4, 2, sorted ? -12 : -2, -2),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
        if (sorted) {
            // A small triangle at the right: up ascending, down descending.
            const int x = rect.right() - 8, y = rect.center().y();
            const bool up = sortIndicatorOrder() == Qt::AscendingOrder;
            const QPolygon arrow =
                up ? QPolygon({QPoint(x - 3, y + 2), QPoint(x + 3, y + 2), QPoint(x, y - 2)})
                   : QPolygon({QPoint(x - 3, y - 2), QPoint(x + 3, y - 2), QPoint(x, y + 2)});
            p->setBrush(QColor(0x99, 0x99, 0x99));
            p->setPen(Qt::NoPen);
            p->drawPolygon(arrow);
        }
        p->restore();
    }
};

}  // namespace

DataGrid::DataGrid(const QString& name, GridModel* model, int headerHeight, int rowHeight,
                   QWidget* parent)
    : QTableView(parent), model_(model), rowHeight_(rowHeight) {
    setObjectName(name);
    partial_ = new PartialResult(this);
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(model_);
    sorted_->setSortRole(SortRole);
    sorted_->setSortCaseSensitivity(Qt::CaseInsensitive);
    setModel(sorted_);
    setItemDelegate(new GridDelegate(this));
    setWordWrap(true);
    setShowGrid(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    keyboardFriendlyGrid(this);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setMinimumSectionSize(rowHeight);
    setHorizontalHeader(new WrappingHeader(Qt::Horizontal, this));
    auto* h = horizontalHeader();
    h->setFixedHeight(headerHeight);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    h->setHighlightSections(false);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setMinimumSectionSize(20);
    QFont hf(QStringLiteral("Arial"));
    hf.setPixelSize(13);
    hf.setBold(true);
    h->setFont(hf);
    setStyleSheet(QStringLiteral("QTableView { border: 1px solid #DADADA; background: white; } "
                                 "QTableView:focus { border-color: %1; }")
                      .arg(QLatin1String(kFocusFrameColour)));
    for (int i = 0; i < model_->columnCount(); ++i)
        setColumnWidth(i, model_->look(i).width);
    connect(h, &QHeaderView::sectionResized, this, &DataGrid::columnResized);
    setSortable(true);
    // Other rows at each place: they are measured again.
    connect(sorted_, &QAbstractItemModel::layoutChanged, this, [this] {
        if (!fitted_.empty())
            fitRows();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        fitted_.clear();
        fitLastColumn();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fitVisibleRows(); });
    partial_->watch(this);
    partial_->watch(viewport());
    partial_->watch(horizontalHeader()->viewport());
    partial_->watch(verticalScrollBar());
}

void DataGrid::setPartial(std::function<void()> complete) {
    partial_->begin(std::move(complete));
}

bool DataGrid::isPartial() const {
    return partial_->partial();
}

void DataGrid::showRest(const std::function<void()>& append) {
    partial_->end();
    // The rows shown keep their place, the current row and the selection (nothing is sorted:
    // a sort makes the result whole first).
    const QModelIndex current = currentIndex();
    const bool selected = current.isValid() && selectionModel()->isSelected(current);
    const int scrolled = verticalScrollBar()->value();
    append();
    fitRows();
    layOutNow();
    if (current.isValid()) {
        selectionModel()->setCurrentIndex(
            sorted_->index(current.row(), current.column()),
            selected ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                     : QItemSelectionModel::NoUpdate);
    }
    verticalScrollBar()->setValue(scrolled);
}

void DataGrid::showResult(const std::function<void()>& fill) {
    partial_->end();
    // A new result shows in the statement's own order, from its top: the rows the last one was
    // scrolled to would hide the first ones of this.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    sorted_->sort(-1);
    fill();
    layOutNow();
    scrollToTop();
}

void DataGrid::layOutNow() {
    // Left to the view's timer, the new rows' layout (the scroll bar's range and whether it
    // shows) would come after their first frame and paint them all again in a second one.
    executeDelayedItemsLayout();
}

void DataGrid::setSortable(bool on) {
    horizontalHeader()->setSectionsClickable(on);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setSortIndicatorShown(on);
    setSortingEnabled(on);
}

int DataGrid::sourceRow(int viewRow) const {
    return sorted_->mapToSource(sorted_->index(viewRow, 0)).row();
}

QString DataGrid::text(int viewRow, int column) const {
    return model_->text(sourceRow(viewRow), column);
}

void DataGrid::setSelectionColour(const QString& colour) {
    setStyleSheet(styleSheet() + QStringLiteral(" QTableView { selection-background-color: %1;"
                                                " selection-color: black; }")
                                     .arg(colour));
}

void DataGrid::fitRows() {
    textMargin_ = -1;
    fitLastColumn();
    fitted_.assign(static_cast<size_t>(model_->rowCount()), 0);
    widths_.clear();
    // Every row starts at the designed height; the ones in view are measured now, the others
    // when they scroll into view.
    bool changed = false;
    {
        const QSignalBlocker quiet(verticalHeader());
        for (int r = 0; r < model_->rowCount(); ++r) {
            if (rowHeight(r) != rowHeight_) {
                setRowHeight(r, rowHeight_);
                changed = true;
            }
        }
    }
    if (changed)
        rowsResized();
    fitVisibleRows();
}

void DataGrid::rowsResized() {
    // What the view does for a resized row a timer later, once for all of them and now: left to
    // the timer, the rows would be painted a second time in a frame of their own.
    updateGeometries();
    viewport()->update();
}

void DataGrid::fitVisibleRows() {
    const int rows = model_->rowCount();
    if (static_cast<int>(fitted_.size()) != rows)
        return;  // not fitted since the rows changed
    int r = qMax(0, rowAt(0));
    // A few rows beyond the bottom, so that the scroll bar's next step is measured too.
    const int bottom = viewport()->height() + 4 * rowHeight_;
    bool changed = false;
    {
        const QSignalBlocker quiet(verticalHeader());
        for (; r < rows && rowViewportPosition(r) < bottom; ++r) {
            if (!fitted_[r])
                changed = fitRow(r) || changed;
        }
    }
    if (changed)
        rowsResized();
}

bool DataGrid::fitRow(int r) {
    fitted_[r] = 1;
    // Most cells hold one short line: only texts wider than their column are laid out wrapped.
    const QFontMetrics fm(font());
    int h = 0;
    for (int c = 0; c < model_->columnCount(); ++c) {
        const QString text = this->text(r, c);
        if (text.isEmpty())
            continue;
        auto it = widths_.find(text);
        if (it == widths_.end())
            it = widths_.insert(
                text, text.contains(QLatin1Char('\n')) ? INT_MAX : fm.horizontalAdvance(text));
        const int available = textWidth(c);
        if (*it <= available)
            continue;
        h = qMax(h,
                 fm.boundingRect(QRect(0, 0, available, 100000), Qt::TextWordWrap, text).height() +
                     2 * 2);
    }
    if (h <= rowHeight_)
        return false;
    setRowHeight(r, h);
    return true;
}

int DataGrid::textWidth(int column) const {
    // The cell's padding (the delegate's 4 on each side) and the style's own text margin: a text
    // measured against less room than it is drawn in keeps one line and is cut with "…". The
    // margin is asked once per fitting (a style sheet makes the question slow).
    if (textMargin_ < 0)
        textMargin_ = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return qMax(10, columnWidth(column) - 2 * 4 - 2 * textMargin_);
}

void DataGrid::fitLastColumn() {
    const int n = model_->columnCount();
    if (n == 0)
        return;
    int sum = 0;
    for (int c = 0; c < n - 1; ++c)
        sum += columnWidth(c);
    // The viewport already leaves out a visible vertical scroll bar.
    const int last = viewport()->width() - sum;
    const QSignalBlocker block(horizontalHeader());
    setColumnWidth(n - 1, qMax(model_->look(n - 1).minWidth, qMax(20, last)));
}

void DataGrid::columnResized(int column, int /*oldWidth*/, int newWidth) {
    const int columns = model_->columnCount();
    if (column < columns && newWidth < model_->look(column).minWidth) {
        const QSignalBlocker block(horizontalHeader());
        setColumnWidth(column, model_->look(column).minWidth);
    }
    if (column != columns - 1)
        fitLastColumn();
    // Other widths wrap other texts: the rows in view are measured again.
    if (!fitted_.empty())
        fitRows();
}

void DataGrid::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    fitLastColumn();
    fitVisibleRows();
}

QList<QStringList> DataGrid::shownRows() const {
    partial_->ensureWhole();
    QList<QStringList> rows;
    QStringList header;
    for (int c = 0; c < model_->columnCount(); ++c)
        header << model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    rows << header;
    for (int r = 0; r < model_->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model_->columnCount(); ++c)
            cells << text(r, c).replace(QLatin1Char('\n'), QLatin1Char(' '));
        rows << cells;
    }
    return rows;
}

}  // namespace vexo::pages
