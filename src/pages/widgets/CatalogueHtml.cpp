/*
 * Helpers for catalogue HTML. One rewrites font sizes for Qt, one reduces HTML to plain text, one
 * finds the first link target of an HTML cell, and one decodes picture blobs into images.
 */
#include "pages/widgets/CatalogueHtml.h"

#include "pages/widgets/ItemRoles.h"
#include "ui/RichText.h"

#include <QBuffer>
#include <QImageReader>
#include <QModelIndex>
#include <QRegularExpression>
#include <QTextDocument>

namespace vexo::pages {

QString toQtHtml(const QString& html) {
    // For example, <font size="3"> or <FONT SIZE=3> becomes <font style="font-size:3pt">. A font
    // tag that carries any other attribute does not match and is left unchanged.
    static const QRegularExpression re(QStringLiteral("<font\\s+size\\s*=\\s*\"?(\\d+)\"?\\s*>"),
                                       QRegularExpression::CaseInsensitiveOption);
    QString out = html;
    out.replace(re, QStringLiteral("<font style=\"font-size:\\1pt\">"));
    return out;
}

QString htmlToPlainText(const QString& html) {
    ui::SafeTextDocument d;
    d.setHtml(html);
    return d.toPlainText();
}

QString firstAnchor(const QModelIndex& index) {
    // Only cells whose HtmlRole is true are searched; plain cells give an empty target.
    if (!index.data(HtmlRole).toBool())
        return QString();
    // Matches only a double-quoted href; single-quoted or unquoted ones are not found, and give
    // "".
    static const QRegularExpression href(QStringLiteral("<a\\s[^>]*href\\s*=\\s*\"([^\"]*)\""),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = href.match(index.data(Qt::DisplayRole).toString());
    return m.hasMatch() ? m.captured(1) : QString();
}

QImage decodePicture(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // Applies the orientation stored in the image's metadata, so photos come out the right way up.
    reader.setAutoTransform(true);
    // An undecodable blob makes read() return a null image.
    return reader.read();
}

}  // namespace vexo::pages
