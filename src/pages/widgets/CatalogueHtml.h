#pragma once

#include <QByteArray>
#include <QImage>
#include <QModelIndex>
#include <QString>

namespace vexo::pages {

// Catalogue HTML uses the grid components' dialect: <font size=N> means N points. Qt reads the
// attribute as an HTML size step, so it is rewritten as a point size before rendering.
QString toQtHtml(const QString& html);

// HTML as plain text (for copying a grid's content).
QString htmlToPlainText(const QString& html);

// The target of the first link of an HTML cell, or "".
QString firstAnchor(const QModelIndex& index);

// A picture from a blob; a null image when the bytes do not decode (never an error).
QImage decodePicture(const QByteArray& bytes);

}  // namespace vexo::pages
