#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <cstdint>

class QPainter;
class QPointF;

namespace vexo::demogen {

// What a picture shows; several product lines share one shape.
enum class Shape {
    Pads,
    Shoes,
    Disc,
    Drum,
    Clutch,
    Pump,
    Bearing,
    Filter,
    Shock,
    Panel,
    Plug,
    Belt,
    Spring,
    Arm,
};

// The view of a product: the part itself, its package, or a dimension drawing.
enum class View { Part, Box, Drawing };

struct Picture {
    Shape shape = Shape::Disc;
    View view = View::Part;
    int width = 480;
    int height = 360;
    QString label;  // part code or series printed on the part and the box (Latin, digits)
    std::uint64_t seed = 0;
};

// Draws the picture: shapes and the built-in stroke lettering only, so that no font database
// (and no GUI application object) is needed and the pixels do not depend on installed fonts.
QImage drawPicture(const Picture& pic);
QByteArray toJpeg(const QImage& image, int quality = 88);
QByteArray renderJpeg(const Picture& pic);

// Stroke lettering for A-Z, 0-9 and " -./%_"; other characters are left blank.
qreal strokeTextWidth(const QString& text, qreal height);
void drawStrokeText(QPainter& p, const QString& text, const QPointF& topLeft, qreal height,
                    const QColor& color);

}  // namespace vexo::demogen
