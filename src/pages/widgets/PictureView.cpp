#include "pages/widgets/PictureView.h"

#include <QMouseEvent>
#include <QPainter>

#include "pages/widgets/CatalogueHtml.h"

namespace vexo::pages {

PictureView::PictureView(const QString& name, QWidget* parent) : QWidget(parent) {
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
    if (image_.isNull())
        return;
    QSize target = image_.size();
    if (mode_ == Mode::FitStretch || target.width() > width() || target.height() > height())
        target.scale(size(), Qt::KeepAspectRatio);
    const QRect r(QPoint((width() - target.width()) / 2, (height() - target.height()) / 2), target);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, image_);
}

void PictureView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(e);
}

}  // namespace vexo::pages
