#pragma once

#include <QTextBrowser>
#include <QTextDocument>
#include <QVariant>

namespace vexo::ui {

// Rich text that the program shows comes from the catalogue and the update server, and may name
// any file: "<img src=/dev/zero>", a FIFO, a file of the user's. Where a document's loader
// answers nothing, Qt loads the reference itself (QTextDocument reads absolute paths, file: URLs
// and paths relative to the working folder; its image handler then tries QImage::load(name)),
// and a resource provider is asked only after that. So every such text is shown by a document
// or a view whose loader answers every reference, and a refused one with refusedResource().

// What a refused reference yields: a small empty picture for an image, empty text otherwise.
QVariant refusedResource(int type);

// A document for such HTML that the program lays out itself (grid cells, printed pages, plain
// text for the clipboard): it loads nothing. Resources added with addResource() still show.
class SafeTextDocument : public QTextDocument {
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

// A label for such HTML: it looks and reads like a QLabel of rich text (no frame, no scroll
// bars, the window's text colour, wrapped to its width), but its references reach loadResource,
// which a QLabel does not offer.
class RichTextLabel : public QTextBrowser {
    Q_OBJECT
public:
    explicit RichTextLabel(QWidget* parent = nullptr);
    void setText(const QString& html);
    // The HTML as it was given, as QLabel::text() has it.
    const QString& text() const { return text_; }
    QVariant loadResource(int type, const QUrl& name) override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void takeWindowColours();
    QString text_;
};

}  // namespace vexo::ui
