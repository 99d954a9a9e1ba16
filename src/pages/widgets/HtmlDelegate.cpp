/*
 * Paints a cell's background, centred picture, grey frame and HTML or plain text, and finds the
 * link under a point. paint, sizeHint and anchorAt each build a new text document through prepare,
 * so all three use the same text, font and link colour. anchorAt repeats paint's padding, wrap
 * width and vertical centring, so its hit-test lands on what was drawn.
 */
#include "pages/widgets/HtmlDelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

#include "pages/Looks.h"
#include "pages/widgets/CatalogueHtml.h"
#include "pages/widgets/ItemRoles.h"
#include "ui/RichText.h"

namespace vexo::pages {

HtmlDelegate::HtmlDelegate(int padding, QString linkColour, QObject* parent)
    : QStyledItemDelegate(parent), padding_(padding), linkColour_(std::move(linkColour)) {}

void HtmlDelegate::prepare(QTextDocument& doc, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    // No document margin, so the padding alone separates the text from the cell's edges; sizeHint
    // adds that padding on both sides of each axis.
    doc.setDocumentMargin(0);
    doc.setDefaultFont(option.font);
    doc.setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(linkColour_));
    const QString text = index.data(Qt::DisplayRole).toString();
    if (index.data(HtmlRole).toBool())
        doc.setHtml(toQtHtml(text));
    else
        doc.setPlainText(text);
    // Width -1 leaves the text unwrapped, so idealWidth in sizeHint is the width of the longest
    // line. paint and anchorAt set a real width afterwards, but only for WrapRole cells.
    doc.setTextWidth(-1);
}

void HtmlDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QBrush bg = index.data(Qt::BackgroundRole).value<QBrush>();
    // A selected row gets a fixed blue-grey fill that hides any BackgroundRole brush. An
    // unselected cell with no brush gets no fill here.
    if (opt.state & QStyle::State_Selected)
        p->fillRect(opt.rect, QColor(0xD9, 0xDD, 0xED));
    else if (bg.style() != Qt::NoBrush)
        p->fillRect(opt.rect, bg);
    const QVariant picture = index.data(PictureRole);
    if (picture.isValid()) {
        // A picture cell: shrunk to fit with 20 pixels of padding, centred.
        const QImage img = picture.value<QImage>();
        const QRect area = opt.rect.adjusted(20, 20, -20, -20);
        if (!img.isNull() && area.isValid()) {
            QSize s = img.size();
            // Only a picture larger than the area is shrunk; a smaller one keeps its size. For a
            // 200×150 cell the area is 160×110, and a 320×240 image scales to 146×110, placed 7
            // pixels in from the area's left.
            if (s.width() > area.width() || s.height() > area.height())
                s.scale(area.size(), Qt::KeepAspectRatio);
            const QRect r(area.left() + (area.width() - s.width()) / 2,
                          area.top() + (area.height() - s.height()) / 2, s.width(), s.height());
            p->save();
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->drawImage(r, img);
            p->restore();
        }
    }
    if (index.data(FrameRole).toBool()) {
        p->save();
        p->setPen(hairline(QColor(0x99, 0x99, 0x99)));
        // Shrunk by one pixel so the right and bottom lines fall inside the cell, not on the
        // neighbouring one.
        const QRect r = opt.rect.adjusted(0, 0, -1, -1);
        p->drawPolyline(
            QPolygon({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), r.topLeft()}));
        p->restore();
    }
    if (index.data(Qt::DisplayRole).toString().isEmpty())
        return;
    ui::SafeTextDocument doc;
    prepare(doc, opt, index);
    p->save();
    const QRect inner = opt.rect.adjusted(padding_, 0, -padding_, 0);
    doc.setTextWidth(index.data(WrapRole).toBool() ? inner.width() : -1);
    // The text is centred vertically: a 17-pixel document in a 27-pixel row starts 5 pixels down.
    // A document taller than the row starts at the top, and the clip cuts off its bottom.
    const int y =
        inner.top() + qMax(0, (inner.height() - static_cast<int>(doc.size().height())) / 2);
    p->translate(inner.left(), y);
    p->setClipRect(QRect(0, 0, inner.width(), inner.height()));
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(p, ctx);
    p->restore();
}

QSize HtmlDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // A row with a designed height keeps it.
    const QVariant designed = index.data(Qt::SizeHintRole);
    if (designed.isValid())
        return designed.toSize();
    ui::SafeTextDocument doc;
    prepare(doc, option, index);
    return QSize(static_cast<int>(doc.idealWidth()) + 2 * padding_,
                 static_cast<int>(doc.size().height()) + 2 * padding_);
}

QString HtmlDelegate::anchorAt(const QStyleOptionViewItem& option, const QModelIndex& index,
                               QPoint pos) const {
    if (!index.data(HtmlRole).toBool())
        return QString();
    ui::SafeTextDocument doc;
    prepare(doc, option, index);
    const QRect inner = option.rect.adjusted(padding_, 0, -padding_, 0);
    doc.setTextWidth(index.data(WrapRole).toBool() ? inner.width() : -1);
    const int y =
        inner.top() + qMax(0, (inner.height() - static_cast<int>(doc.size().height())) / 2);
    // The point is moved into document coordinates by the same offsets that paint translates the
    // painter by.
    return doc.documentLayout()->anchorAt(QPointF(pos.x() - inner.left(), pos.y() - y));
}

}  // namespace vexo::pages
