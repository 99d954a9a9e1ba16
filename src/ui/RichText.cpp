#include "ui/RichText.h"

#include <QEvent>
#include <QImage>
#include <QUrl>

namespace vexo::ui {

QVariant refusedResource(int type) {
    if (type == QTextDocument::ImageResource) {
        static const QImage picture = [] {
            QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            return image;
        }();
        return picture;
    }
    // Not null, so that Qt does not go on to load the reference itself.
    return QVariant(QByteArray(""));
}

QVariant SafeTextDocument::loadResource(int type, const QUrl&) {
    return refusedResource(type);
}

RichTextLabel::RichTextLabel(QWidget* parent) : QTextBrowser(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setCursor(Qt::ArrowCursor);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    takeWindowColours();
}

void RichTextLabel::setText(const QString& html) {
    text_ = html;
    setHtml(html);
}

QVariant RichTextLabel::loadResource(int type, const QUrl&) {
    return refusedResource(type);
}

void RichTextLabel::changeEvent(QEvent* event) {
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        takeWindowColours();
}

// A label draws on its parent's background in the window's text colour.
void RichTextLabel::takeWindowColours() {
    QPalette p = palette();
    const QColor text = p.color(QPalette::WindowText);
    if (p.color(QPalette::Text) == text && p.color(QPalette::Base) == Qt::transparent)
        return;  // already so: setting it again would come back here
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
}

}  // namespace vexo::ui
