#pragma once

#include <QDialog>

namespace vexo::pages {

class CopyMenu;
class PictureView;

// One catalogue picture, large: shrunk to fit when bigger than the window, else at its own size.
// Escape or a click on the picture closes it.
class ImageWindow : public QDialog {
    Q_OBJECT
public:
    ImageWindow(QWidget* owner, CopyMenu* copyMenu);
    void setPicture(const QByteArray& bytes);

protected:
    void keyReleaseEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    PictureView* picture_ = nullptr;
};

}  // namespace vexo::pages
