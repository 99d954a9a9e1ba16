#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

class QPainter;

namespace vexo::pages {

// A read-only catalogue picture, decoded from the blob bytes it is given.
class PictureView : public QWidget {
    Q_OBJECT
public:
    enum class Mode {
        FitStretch,  // always scaled to the view, aspect kept
        ShrinkOnly,  // larger pictures shrunk to fit, smaller ones at their own size
    };
    PictureView(const QString& name, QWidget* parent);

    // Bytes that do not decode show nothing (never an error).
    void setPicture(const QByteArray& bytes);
    void clear() { setPicture({}); }
    // True when the bytes given have length 0 (no picture row, or an empty blob).
    bool isEmpty() const { return bytes_.isEmpty(); }
    const QByteArray& bytes() const { return bytes_; }
    const QImage& image() const { return image_; }

    // What a click does, for the keyboard and screen readers: Enter or Space on a picture that
    // takes the focus, and the press action.
    void activate() { emit clicked(); }

    void setMode(Mode m);
    void setBackground(const QColor& c);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void drawPicture(QPainter& p);
    QByteArray bytes_;
    QImage image_;
    QColor background_{0xEF, 0xEF, 0xEF};
    Mode mode_ = Mode::FitStretch;
};

}  // namespace vexo::pages
