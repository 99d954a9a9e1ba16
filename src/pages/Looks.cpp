/*
 * Small helpers that give the pages one look: the Arial font at a pixel size, grey bold captions,
 * title-coloured panels, hairline pens and code column widths. Each builds and returns a fresh
 * object; any widget made is owned by the given parent.
 */
#include "pages/Looks.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPen>

namespace vexo::pages {

QFont arial(int pixels, bool bold) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QLabel* greyCaption(const QString& text, QWidget* parent, QRect geometry, int pixels) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    // A style sheet, so the colour and font are fixed in the label itself.
    l->setStyleSheet(QStringLiteral("color: #999999; font: bold %1px \"Arial\";").arg(pixels));
    return l;
}

int codeColumnWidth(const QFont& font, const QStringList& codes, int designed, int padding) {
    const QFontMetrics fm(font);
    int widest = 0;
    for (const QString& code : codes)
        widest = qMax(widest, fm.horizontalAdvance(code));
    // Designed 100, widest code 110, padding 4: max(100, 110 + 8 + 2) = 120. The two extra pixels
    // cover the cell border.
    return qMax(designed, widest + 2 * padding + 2);
}

QWidget* titlePanel(const QString& name, QWidget* parent, QRect geometry) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setGeometry(geometry);
    w->setAttribute(Qt::WA_StyledBackground);
    // The name-based selector keeps the colour off the panel's children.
    w->setStyleSheet(QStringLiteral("#%1 { background: #F0E8C5; }").arg(name));
    return w;
}

QPen hairline(const QColor& colour) {
    QPen pen(colour, 1);
    // A cosmetic pen's width is in device pixels, so painter scaling does not widen it.
    pen.setCosmetic(true);
    return pen;
}

}  // namespace vexo::pages
