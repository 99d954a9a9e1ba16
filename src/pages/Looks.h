#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

class QLabel;
class QPen;
class QWidget;

namespace vexo::pages {

// Arial at a pixel height, as the pages are designed.
QFont arial(int pixels, bool bold = false);

// The grey bold captions beside inputs and above lists.
QLabel* greyCaption(const QString& text, QWidget* parent, QRect geometry, int pixels = 16);

// A code column's width: the designed width, or more where a code would not fit whole (two codes
// that differ only at their end must never look the same).
int codeColumnWidth(const QFont& font, const QStringList& codes, int designed, int padding);

// A grid line: one screen pixel wide at every scale (a pen one unit wide covers one pixel or two
// at 1.5x, row by row).
QPen hairline(const QColor& colour);

// A panel in the title colour #F0E8C5.
QWidget* titlePanel(const QString& name, QWidget* parent, QRect geometry);

}  // namespace vexo::pages
