/*
 * Shows one catalogue picture from a query field, large, in a dialog with a white background. The
 * picture view has no layout: it is sized to the whole client area at construction and again on
 * every resize. Releasing Escape or clicking the picture closes the window. The shared copy menu
 * is attached only when one is given.
 */
#include "pages/ImageForm.h"
#include "ui/Guarded.h"

#include <QKeyEvent>

#include "pages/CopyMenu.h"

namespace vexo::pages {

TImageForm::TImageForm(QWidget* owner, CopyMenu* copyMenu) : QDialog(owner) {
    setObjectName(QStringLiteral("ImageForm"));
    setWindowTitle(QStringLiteral("Изображение"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(300, 300);
    resize(800, 600);
    setStyleSheet(QStringLiteral("#ImageForm { background: white; }"));
    setAttribute(Qt::WA_StyledBackground);
    DBImage1 = new DBImage(QStringLiteral("DBImage"), this);
    DBImage1->setMode(DBImage::Mode::ShrinkOnly);
    DBImage1->setBackground(Qt::white);
    // Must run again on every resize, since there is no layout to do it.
    DBImage1->setGeometry(rect());
    if (copyMenu)
        copyMenu->attach(DBImage1);
    connect(DBImage1, &DBImage::clicked, this, ui::guarded(this, &TImageForm::DBImageClick));
    if (owner)
        move(owner->geometry().center() - rect().center());
}

void TImageForm::bind(db::Query* query, const QString& field) {
    DBImage1->bind(query, field);
}

void TImageForm::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    DBImage1->setGeometry(rect());
}

void TImageForm::keyReleaseEvent(QKeyEvent* e) {
    // The key is handled before the base class sees the release.
    FormKeyUp(e->key());
    QDialog::keyReleaseEvent(e);
}

void TImageForm::FormKeyUp(int key) {
    if (key == Qt::Key_Escape)
        close();
}

void TImageForm::DBImageClick() {
    close();
}

}  // namespace vexo::pages
