/*
 * A tree of grid rows. Top-level merged rows (headings and notices) span columns 1 and 2 and have
 * a drawn expand box in column 0; product rows hang under them or stand at the top level. drawRow
 * paints merged rows by hand and hands the heading to the delegate over the widened rect, and
 * anchorAt uses that same rect so link hit-testing matches. Clicks and Enter either follow a row's
 * link, emitting its id, or open and close a heading. shownRows flattens the tree into rows for
 * copying or saving, one per product with its group name first.
 */
#include "pages/widgets/HtmlTreeGrid.h"

#include "pages/widgets/GridFocus.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <functional>

#include "pages/widgets/CatalogueHtml.h"
#include "pages/widgets/HtmlDelegate.h"
#include "pages/widgets/ItemRoles.h"

namespace vexo::pages {

HtmlTreeGrid::HtmlTreeGrid(const QString& name, int columns, QWidget* parent)
    : QTreeWidget(parent) {
    setObjectName(name);
    setColumnCount(columns);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    header()->setStretchLastSection(true);
    // Each row's height comes from the size hints that setRowHeight stores on its items.
    setUniformRowHeights(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    keyboardFriendlyGrid(this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    delegate_ = new HtmlDelegate(3, QStringLiteral("#003399"), this);
    setItemDelegate(delegate_);
    viewport()->setMouseTracking(true);
    setStyleSheet(QStringLiteral("QTreeWidget { border: 1px solid #DADADA; background: white; } "
                                 "QTreeWidget:focus { border-color: %1; }")
                      .arg(QLatin1String(kFocusFrameColour)));
}

QTreeWidgetItem* HtmlTreeGrid::addMergedRow(const QString& html) {
    auto* item = new QTreeWidgetItem(this);
    // Column 0 holds the node; the text spans columns 1 and 2 (drawn by drawRow).
    item->setData(1, Qt::DisplayRole, html);
    item->setData(1, HtmlRole, true);
    item->setData(1, Qt::AccessibleTextRole, htmlToPlainText(html).simplified());
    setRowHeight(item);
    return item;
}

QTreeWidgetItem* HtmlTreeGrid::addRow(QTreeWidgetItem* parent, const QStringList& cells,
                                      const QList<bool>& html, int id) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    for (int c = 0; c < columnCount(); ++c)
        item->setData(c, IdRole, id);
    for (int c = 0; c < cells.size(); ++c) {
        item->setData(c + 1, Qt::DisplayRole, cells[c]);
        // The HTML flag is false for cells beyond the end of `html`.
        item->setData(c + 1, HtmlRole, c < html.size() && html[c]);
        if (c < html.size() && html[c])
            item->setData(c + 1, Qt::AccessibleTextRole, htmlToPlainText(cells[c]).simplified());
        item->setData(c + 1, Qt::BackgroundRole, QBrush(QColor(0xF5, 0xF5, 0xF5)));
    }
    setRowHeight(item);
    return item;
}

void HtmlTreeGrid::setRowHeight(QTreeWidgetItem* item) const {
    for (int c = 0; c < columnCount(); ++c)
        item->setSizeHint(c, QSize(c == 0 ? 20 : 1, kRowHeight));
}

bool HtmlTreeGrid::isMerged(const QModelIndex& index) const {
    // A merged row is a top-level row with no display data in column 2. addMergedRow fills only
    // column 1, while a top-level addRow with at least two cells fills column 2 and counts as a
    // product.
    return !index.parent().isValid() && !index.siblingAtColumn(2).data(Qt::DisplayRole).isValid();
}

void HtmlTreeGrid::drawRow(QPainter* p, const QStyleOptionViewItem& options,
                           const QModelIndex& index) const {
    // With fewer than three columns there is no span to draw, so merged rows paint as ordinary
    // rows.
    if (!isMerged(index) || columnCount() < 3) {
        QTreeWidget::drawRow(p, options, index);
        return;
    }
    // A merged row: white, node in column 0, the heading across columns 1 and 2.
    QStyleOptionViewItem opt = options;
    p->fillRect(opt.rect, Qt::white);
    const QRect nodeRect(columnViewportPosition(0), opt.rect.top(), columnWidth(0),
                         opt.rect.height());
    if (model()->hasChildren(index)) {
        // A flat node: a box with a plus when closed, a minus when open.
        p->save();
        // A 9×9 box centred in column 0. The minus is always drawn, and the vertical stroke that
        // makes it a plus is added only when the row is collapsed.
        const QRect box(nodeRect.center().x() - 4, nodeRect.center().y() - 4, 9, 9);
        p->setPen(QColor(0x99, 0x99, 0x99));
        p->drawRect(box);
        p->setPen(QColor(0x32, 0x32, 0x32));
        p->drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
        if (!isExpanded(index))
            p->drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
        p->restore();
    }
    QStyleOptionViewItem cell = opt;
    cell.rect = QRect(columnViewportPosition(1), opt.rect.top(), columnWidth(1) + columnWidth(2),
                      opt.rect.height());
    // Selection is taken from the selection model so the delegate fills the selected colour over
    // the whole spanned cell.
    if (selectionModel()->isSelected(index))
        cell.state |= QStyle::State_Selected;
    delegate_->paint(p, cell, index.siblingAtColumn(1));
}

QString HtmlTreeGrid::anchorAt(QPoint pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return QString();
    // A point in column 0 is tested against column 1, the cell where a heading's text starts.
    const QModelIndex cellIndex = index.column() == 0 ? index.siblingAtColumn(1) : index;
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    const QRect rowRect = visualRect(index);
    int width = columnWidth(cellIndex.column());
    // Widened exactly as drawRow widens the heading, so links past column 1's edge are found. With
    // columns 20, 200 and 150 wide, the heading's rect starts at column 1 and is 350 wide.
    if (isMerged(index) && columnCount() >= 3)
        width += columnWidth(2);
    opt.rect =
        QRect(columnViewportPosition(cellIndex.column()), rowRect.top(), width, rowRect.height());
    opt.font = font();
    return delegate_->anchorAt(opt, cellIndex, pos);
}

void HtmlTreeGrid::mouseMoveEvent(QMouseEvent* e) {
    QTreeWidget::mouseMoveEvent(e);
    // The hand over a link, as over every link of the program.
    if (anchorAt(e->position().toPoint()).isEmpty())
        viewport()->unsetCursor();
    else
        viewport()->setCursor(Qt::PointingHandCursor);
}

void HtmlTreeGrid::keyPressEvent(QKeyEvent* e) {
    const QModelIndex current = currentIndex();
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && current.isValid()) {
        const QModelIndex row = current.siblingAtColumn(0);
        // Enter on a heading with children opens or closes it instead of following a link.
        if (isMerged(current) && model()->hasChildren(row)) {
            setExpanded(row, !isExpanded(row));
            return;
        }
        // Column 0 holds no text, so the search for a link starts at column 1.
        for (int c = 1; c < columnCount(); ++c) {
            if (!firstAnchor(current.siblingAtColumn(c)).isEmpty()) {
                emit linkActivated(current.siblingAtColumn(c).data(IdRole).toInt());
                return;
            }
        }
    }
    QTreeWidget::keyPressEvent(e);
}

void HtmlTreeGrid::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // The anchor is read before the base handler runs. A non-left button, or a release away from
    // every row, does nothing further.
    const QString anchor = e->button() == Qt::LeftButton ? anchorAt(pos) : QString();
    QTreeWidget::mouseReleaseEvent(e);
    if (!index.isValid() || e->button() != Qt::LeftButton)
        return;
    if (!anchor.isEmpty()) {
        // A heading carries no IdRole, so a link in a heading emits 0.
        emit linkActivated(index.data(IdRole).toInt());
        return;
    }
    // A click on a group heading opens or closes it.
    if (isMerged(index) && model()->hasChildren(index.siblingAtColumn(0)))
        setExpanded(index.siblingAtColumn(0), !isExpanded(index.siblingAtColumn(0)));
}

void HtmlTreeGrid::setExportHeader(const QStringList& header) {
    exportHeader_ = header;
    for (int c = 0; c < columnCount() && c < header.size(); ++c)
        headerItem()->setData(c, Qt::AccessibleTextRole, header[c]);
}

QList<QStringList> HtmlTreeGrid::shownRows() const {
    QList<QStringList> rows;
    if (!exportHeader_.isEmpty())
        rows << exportHeader_;
    auto cellText = [](const QTreeWidgetItem* item, int column) {
        const QString t = item->data(column, Qt::DisplayRole).toString();
        return item->data(column, HtmlRole).toBool() ? htmlToPlainText(t) : t;
    };
    auto product = [&](const QString& group, const QTreeWidgetItem* item) {
        QStringList cells{group};
        for (int c = 1; c < columnCount(); ++c)
            cells << cellText(item, c);
        rows << cells;
    };
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = topLevelItem(i);
        if (!isMerged(indexFromItem(top, 1))) {
            product(QString(), top);  // a product without a group heading
            continue;
        }
        // The heading's plain text, trimmed, is the first cell of each child's row. A merged row
        // without children, such as a notice, adds no row. For example, a heading "Paints" with
        // two products gives two rows, each starting with "Paints".
        const QString group = cellText(top, 1).trimmed();
        for (int k = 0; k < top->childCount(); ++k)
            product(group, top->child(k));
    }
    return rows;
}

}  // namespace vexo::pages
