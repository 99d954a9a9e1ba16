/*
 * A single-selection table that shows every cell through an HtmlDelegate and keeps per-cell roles
 * (HTML flag, row id, accessible text) on items created on first use. A click on a link or Enter
 * on a row becomes linkActivated with the row's id. Hover, click and key handling find links
 * through anchorAt, which asks the delegate to lay the cell out as it paints it. shownRows returns
 * the cells as plain text, one list per row.
 */
#include "pages/widgets/HtmlTableGrid.h"

#include "pages/widgets/GridFocus.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include "pages/widgets/CatalogueHtml.h"
#include "pages/widgets/HtmlDelegate.h"
#include "pages/widgets/ItemRoles.h"

namespace vexo::pages {

HtmlTableGrid::HtmlTableGrid(const QString& name, int columns, int rowHeight,
                             const QString& linkColour, QWidget* parent)
    : QTableWidget(0, columns, parent) {
    setObjectName(name);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(rowHeight);
    // Rows keep the given height; the delegate's sizeHint does not change it.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    keyboardFriendlyGrid(this);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    delegate_ = new HtmlDelegate(3, linkColour, this);
    setItemDelegate(delegate_);
    setStyleSheet(QStringLiteral("QTableWidget { border: 1px solid #DADADA; background: white; } "
                                 "QTableWidget:focus { border-color: %1; }")
                      .arg(QLatin1String(kFocusFrameColour)));
    // Without tracking, the viewport gets move events only while a button is held, so the hand
    // cursor over links would not follow the pointer.
    viewport()->setMouseTracking(true);
}

// Creates the item on first use, so the setters can write roles into a cell that was never filled.
QTableWidgetItem* HtmlTableGrid::itemAt(int row, int column) {
    auto* it = item(row, column);
    if (!it) {
        it = new QTableWidgetItem;
        setItem(row, column, it);
    }
    return it;
}

void HtmlTableGrid::setHtml(int row, int column, const QString& html) {
    auto* it = itemAt(row, column);
    it->setData(Qt::DisplayRole, html);
    it->setData(HtmlRole, true);
    // A screen reader reads the cell's text, not its markup.
    it->setData(Qt::AccessibleTextRole, htmlToPlainText(html).simplified());
}

void HtmlTableGrid::setHeaderCaptions(const QStringList& captions) {
    // The header stays hidden; its captions are for screen readers.
    for (int c = 0; c < columnCount() && c < captions.size(); ++c) {
        auto* header = new QTableWidgetItem(QString::number(c + 1));
        header->setData(Qt::AccessibleTextRole, captions[c]);
        setHorizontalHeaderItem(c, header);
    }
}

void HtmlTableGrid::setPlain(int row, int column, const QString& text) {
    auto* it = itemAt(row, column);
    it->setData(Qt::DisplayRole, text);
    it->setData(HtmlRole, false);
    // Clears any accessible text left by an earlier setHtml on the same cell.
    it->setData(Qt::AccessibleTextRole, QVariant());
}

void HtmlTableGrid::setRowId(int row, int id) {
    // Every column carries the id, so a link in any cell of the row reports the same id.
    for (int c = 0; c < columnCount(); ++c)
        itemAt(row, c)->setData(IdRole, id);
}

void HtmlTableGrid::mergeRow(int row) {
    // A single column needs no span: the row is already one cell.
    if (columnCount() > 1)
        setSpan(row, 0, 1, columnCount());
}

QString HtmlTableGrid::anchorAt(QPoint pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return QString();
    QStyleOptionViewItem opt;
    // Builds the option the view paints with, so the delegate wraps and centres the text exactly
    // as on screen. visualRect of a merged row covers the whole span.
    initViewItemOption(&opt);
    opt.rect = visualRect(index);
    opt.font = font();
    return delegate_->anchorAt(opt, index, pos);
}

void HtmlTableGrid::mouseMoveEvent(QMouseEvent* e) {
    QTableWidget::mouseMoveEvent(e);
    // The hand over a link, as over every link of the program.
    if (anchorAt(e->position().toPoint()).isEmpty())
        viewport()->unsetCursor();
    else
        viewport()->setCursor(Qt::PointingHandCursor);
}

void HtmlTableGrid::keyPressEvent(QKeyEvent* e) {
    const QModelIndex current = currentIndex();
    // Enter emits the id of the first cell in the current row that holds a link. A row without
    // links passes the key to the base class.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && current.isValid()) {
        for (int c = 0; c < columnCount(); ++c) {
            if (!firstAnchor(current.siblingAtColumn(c)).isEmpty()) {
                emit linkActivated(current.siblingAtColumn(c).data(IdRole).toInt());
                return;
            }
        }
    }
    QTableWidget::keyPressEvent(e);
}

void HtmlTableGrid::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // The anchor and the id are both read before the base handler runs. Only a left-button release
    // over a link emits.
    const QString anchor = e->button() == Qt::LeftButton ? anchorAt(pos) : QString();
    const int id = indexAt(pos).data(IdRole).toInt();
    QTableWidget::mouseReleaseEvent(e);
    if (!anchor.isEmpty())
        emit linkActivated(id);
}

QList<QStringList> HtmlTableGrid::shownRows() const {
    QList<QStringList> rows;
    for (int r = 0; r < rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < columnCount(); ++c) {
            const QTableWidgetItem* it = item(r, c);
            // A cell that was never filled is exported as an empty string, and an HTML cell as its
            // plain text.
            QString t = it ? it->data(Qt::DisplayRole).toString() : QString();
            if (it && it->data(HtmlRole).toBool())
                t = htmlToPlainText(t);
            cells << t;
        }
        rows << cells;
    }
    return rows;
}

}  // namespace vexo::pages
