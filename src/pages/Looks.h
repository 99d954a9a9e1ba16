#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

namespace vexo::pages {

// Arial at a pixel height, as the pages are designed.
QFont arial(int pixels, bool bold = false);

// The grey bold captions beside inputs and above lists.
QLabel* greyCaption(const QString& text, QWidget* parent, QRect geometry, int pixels = 16);

// A panel in the title colour #F0E8C5.
QWidget* titlePanel(const QString& name, QWidget* parent, QRect geometry);

}  // namespace vexo::pages
