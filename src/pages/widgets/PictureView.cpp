/*
 * A picture widget that decodes its stored bytes, fills its background, and draws the image
 * centred and scaled by mode. It frames itself while it has focus. It emits clicked on a left
 * release inside it, and calls activate on Enter, Return or Space.
 */
#include "pages/widgets/PictureView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "pages/widgets/Accessible.h"
#include "pages/widgets/CatalogueHtml.h"
#include "pages/widgets/GridFocus.h"

namespace vexo::pages {

PictureView::PictureView(const QString& name, QWidget* parent) : QWidget(parent) {
    installAccessibleInterfaces();
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
}

void PictureView::setPicture(const QByteArray& bytes) {
    bytes_ = bytes;
    image_ = decodePicture(bytes);
    update();
}

void PictureView::setMode(Mode m) {
    mode_ = m;
    update();
}

void PictureView::setBackground(const QColor& c) {
    background_ = c;
    update();
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), background_);
    if (!image_.isNull())
        drawPicture(p);
    // Only a picture that opens takes the focus; it shows it as the grids do.
    if (hasFocus()) {
        p.setPen(QPen(QColor(QLatin1String(kFocusFrameColour)), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PictureView::drawPicture(QPainter& p) {
    QSize target = image_.size();
    // FitStretch always scales the picture to the widget, keeping its aspect ratio; otherwise only
    // a picture larger than the widget shrinks. A 100×50 image in a 300×300 widget stays 100×50
    // unless stretched; stretched, it becomes 300×150, placed 75 pixels down.
    if (mode_ == Mode::FitStretch || target.width() > width() || target.height() > height())
        target.scale(size(), Qt::KeepAspectRatio);
    const QRect r(QPoint((width() - target.width()) / 2, (height() - target.height()) / 2), target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, image_);
}

void PictureView::mouseReleaseEvent(QMouseEvent* e) {
    // Only a release inside the widget counts, so dragging off before letting go cancels the
    // click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(e);
}

void PictureView::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        activate();
        return;
    }
    QWidget::keyPressEvent(e);
}

void PictureView::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // Repaints so the focus frame appears or disappears.
    update();
}

void PictureView::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

}  // namespace vexo::pages
