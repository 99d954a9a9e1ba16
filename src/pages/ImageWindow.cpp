/*
 * Shows one catalogue picture, given as bytes, large in a dialog with a white background. The
 * picture view fills the whole client area, kept so on every resize without a layout. A click on
 * it or releasing Escape closes the window. Its accessible name follows the window title, so
 * changing the caption names the picture. The copy menu is attached only when one is given.
 */
#include "pages/ImageWindow.h"

#include <QKeyEvent>

#include "pages/widgets/CopyMenu.h"
#include "pages/widgets/PictureView.h"

namespace vexo::pages {

ImageWindow::ImageWindow(QWidget* owner, CopyMenu* copyMenu) : QDialog(owner) {
    setObjectName(QStringLiteral("ImageForm"));
    setWindowTitle(QStringLiteral("Изображение"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(300, 300);
    resize(800, 600);
    setStyleSheet(QStringLiteral("#ImageForm { background: white; }"));
    setAttribute(Qt::WA_StyledBackground);
    picture_ = new PictureView(QStringLiteral("DBImage"), this);
    picture_->setMode(PictureView::Mode::ShrinkOnly);
    picture_->setBackground(Qt::white);
    // Repeated in resizeEvent, as there is no layout.
    picture_->setGeometry(rect());
    if (copyMenu)
        copyMenu->attach(picture_);
    connect(picture_, &PictureView::clicked, this, &QDialog::close);
    if (owner)
        move(owner->geometry().center() - rect().center());
}

void ImageWindow::setPicture(const QByteArray& bytes) {
    picture_->setPicture(bytes);
}

void ImageWindow::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    picture_->setGeometry(rect());
}

void ImageWindow::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    // The picture is what the caption names ("Изображение: …").
    if (e->type() == QEvent::WindowTitleChange && picture_)
        picture_->setAccessibleName(windowTitle());
}

void ImageWindow::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape)
        close();
    QDialog::keyReleaseEvent(e);
}

}  // namespace vexo::pages
