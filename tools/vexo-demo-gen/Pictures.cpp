/*
 * Renders synthetic product pictures for the demo catalogue with QPainter alone and encodes them
 * as JPEG. drawPicture seeds one Random from Picture::seed and paints a backdrop. It then paints
 * one of three views: the bare part with a floor shadow and optional label, a package box carrying
 * a small copy of the part, or a dimensioned line drawing. Finally it adds per-pixel grain. Every
 * random choice, from tints to tooth counts, comes from that single Random in drawing order, so
 * inserting, removing or reordering a draw call changes the pictures made for existing seeds. Text
 * never goes through QFont; it is drawn with the built-in stroke font below.
 */
#include "Pictures.h"

#include <QBuffer>
#include <QConicalGradient>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "Random.h"

namespace vexo::demogen {

namespace {

constexpr qreal kPi = 3.14159265358979323846;

// Glyphs on a 4 x 6 grid (y down); strokes separated by '|', points as digit pairs "xy".
const char* glyph(QChar c) {
    // Characters are upper-cased first, so 'a' and 'A' share a stroke list. Any character without
    // an entry, space included, gets the empty string, which drawStrokeText turns into a blank
    // advance of one character width. Each pair gives x then y in grid units: "06" is the left
    // edge at the bottom of the text box. The y digit of ',' reaches 7, one unit below the box.
    switch (c.toUpper().unicode()) {
        case 'A':
            return "0602204246|0343";
        case 'B':
            return "06003041423303|3344453606";
        case 'C':
            return "401001051646";
        case 'D':
            return "00304145360600";
        case 'E':
            return "40000646|0333";
        case 'F':
            return "400006|0333";
        case 'G':
            return "4010010516464323";
        case 'H':
            return "0006|4046|0343";
        case 'I':
            return "1030|2026|1636";
        case 'J':
            return "4045361605";
        case 'K':
            return "0006|4003|2246";
        case 'L':
            return "000646";
        case 'M':
            return "0600234046";
        case 'N':
            return "06004640";
        case 'O':
            return "103041453616050110";
        case 'P':
            return "06003041423303";
        case 'Q':
            return "103041453616050110|2446";
        case 'R':
            return "06003041423303|2346";
        case 'S':
            return "40100102133344453606";
        case 'T':
            return "0040|2026";
        case 'U':
            return "000516364540";
        case 'V':
            return "002640";
        case 'W':
            return "0016233640";
        case 'X':
            return "0046|4006";
        case 'Y':
            return "002340|2326";
        case 'Z':
            return "00400646";
        case '0':
            return "103041453616050110|4105";
        case '1':
            return "112026|1636";
        case '2':
            return "01103041420646";
        case '3':
            return "0040233344453606";
        case '4':
            return "300444|3236";
        case '5':
            return "4000023243453606";
        case '6':
            return "40100105163645443303";
        case '7':
            return "004026";
        case '8':
            return "10304142331304051636454433|13020110";
        case '9':
            return "43130201103041453616";
        case '-':
            return "1333";
        case '.':
            return "2526";
        case ',':
            return "2527";
        case ':':
            return "2122|2526";
        case '/':
            return "4006";
        case '%':
            return "4006|0001111000|3536464535";
        case '_':
            return "0646";
        default:
            return "";
    }
}

// Maps one percentage onto QColor::lighter/darker so callers can move either way. 130 lightens to
// 130%, while 60 becomes darker(140), the mirror image around 100.
QColor shade(const QColor& c, int factor) {
    return factor >= 100 ? c.lighter(factor) : c.darker(200 - factor);
}

// The Drawing view gets a flat off-white sheet and returns before any random draw, so that path
// takes no numbers from r. The photo views take one tint and use it to warm or cool the top and
// bottom of a vertical grey gradient; tint 6 gives a top colour of (249, 246, 243).
void backdrop(QPainter& p, int w, int h, Random& r, bool white) {
    if (white) {
        p.fillRect(0, 0, w, h, QColor(0xfc, 0xfc, 0xfa));
        return;
    }
    const int tint = r.range(-6, 6);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(246 + tint / 2, 246, 246 - tint / 2));
    g.setColorAt(0.65, QColor(226, 228 + tint / 3, 230));
    g.setColorAt(1, QColor(204, 206, 210 - tint / 2));
    p.fillRect(0, 0, w, h, g);
}

// Builds the soft elliptical shadow from a unit radial gradient that fades to transparent. It then
// scales the painter by rx and ry so the unit circle becomes a flat ellipse centred at (cx, y).
// save/restore keep the translate and scale from leaking into later drawing.
void floorShadow(QPainter& p, qreal cx, qreal y, qreal rx, qreal ry) {
    QRadialGradient g(QPointF(0, 0), 1);
    g.setColorAt(0, QColor(0, 0, 0, 90));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p.save();
    p.translate(cx, y);
    p.scale(rx, ry);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QPointF(0, 0), 1, 1);
    p.restore();
}

// Nine stops of a conical gradient with grey value base + 28*cos(i*pi/2), i.e. base+28, base,
// base-28, base, base+28 and so on, giving two light and two dark sectors around the centre. The
// int cast truncates the tiny non-zero cosines to 0. phase is the start angle in degrees. The blue
// channel sits 4 higher for a cool tint; the largest base used here, 180, tops out at 212.
QConicalGradient brushedMetal(QPointF c, int base, int phase) {
    QConicalGradient g(c, phase);
    const int steps = 8;
    for (int i = 0; i <= steps; ++i) {
        const int v = base + static_cast<int>(28 * std::cos(i * 2 * kPi / 4.0));
        g.setColorAt(static_cast<qreal>(i) / steps, QColor(v, v, v + 4));
    }
    return g;
}

// Draws count dark holes evenly spaced on a circle of the given radius, starting at phase radians.
// With count 3 and phase -pi/2 the first hole sits straight above the centre.
void boltCircle(QPainter& p, QPointF c, qreal radius, qreal hole, int count, qreal phase) {
    p.setPen(QPen(QColor(60, 60, 64), 1.5));
    p.setBrush(QColor(40, 40, 44));
    for (int i = 0; i < count; ++i) {
        const qreal a = phase + i * 2 * kPi / count;
        p.drawEllipse(QPointF(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a)), hole,
                      hole);
    }
}

// Rotor face built up in layers. First a brushed-metal body with faint turning rings, then, for
// drums, a darker inner face at 86% of r that paints over most of those rings. On top come a
// shaded hub at 45% with its highlight offset up-left, a centre bore, and a lug-hole count from
// rnd.range(4, 5) at a random phase.
void drawDisc(QPainter& p, QPointF c, qreal r, Random& rnd, bool drum) {
    p.setPen(QPen(QColor(70, 70, 74), 2));
    p.setBrush(brushedMetal(c, 150 + rnd.range(-10, 10), rnd.range(0, 90)));
    p.drawEllipse(c, r, r);
    // friction surface turning marks
    p.setBrush(Qt::NoBrush);
    // k starts at 0.62 and grows by 0.035, so the rings fall at about 0.62, 0.655 ... 0.97 of r.
    // Each ring draws one random grey at alpha 70.
    for (qreal k = 0.62; k < 0.98; k += 0.035) {
        const int v = 120 + rnd.range(0, 50);
        p.setPen(QPen(QColor(v, v, v, 70), 1));
        p.drawEllipse(c, r * k, r * k);
    }
    if (drum) {
        p.setPen(QPen(QColor(50, 50, 54), 3));
        p.setBrush(QColor(88, 88, 92));
        p.drawEllipse(c, r * 0.86, r * 0.86);
    }
    QRadialGradient hub(c, r * 0.5, c - QPointF(r * 0.15, r * 0.15));
    hub.setColorAt(0, QColor(205, 205, 210));
    hub.setColorAt(1, QColor(120, 120, 126));
    p.setPen(QPen(QColor(60, 60, 64), 2));
    p.setBrush(hub);
    p.drawEllipse(c, r * 0.45, r * 0.45);
    p.setBrush(QColor(30, 30, 34));
    p.drawEllipse(c, r * 0.17, r * 0.17);
    boltCircle(p, c, r * 0.31, r * 0.045, rnd.range(4, 5), rnd.unit());
}

// Clutch plate: a brown friction ring scored with 24 radial grooves from 66% to 98% of r, a
// brushed hub at 62%, six rounded blocks and a dark centre.
void drawClutch(QPainter& p, QPointF c, qreal r, Random& rnd) {
    p.setPen(QPen(QColor(60, 50, 40), 2));
    p.setBrush(QColor(112 + rnd.range(-10, 10), 92, 70));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(QColor(80, 64, 48), 1));
    for (int i = 0; i < 24; ++i) {
        const qreal a = i * 2 * kPi / 24;
        p.drawLine(QPointF(c.x() + r * 0.66 * std::cos(a), c.y() + r * 0.66 * std::sin(a)),
                   QPointF(c.x() + r * 0.98 * std::cos(a), c.y() + r * 0.98 * std::sin(a)));
    }
    p.setBrush(brushedMetal(c, 160, 30));
    p.setPen(QPen(QColor(60, 60, 64), 2));
    p.drawEllipse(c, r * 0.62, r * 0.62);
    p.setBrush(QColor(70, 90, 120));
    // Each block is drawn in a frame translated to the centre and rotated by i*60+15 degrees, so
    // one rectangle definition serves all six. save/restore undoes each rotation before the next.
    for (int i = 0; i < 6; ++i) {
        p.save();
        p.translate(c);
        p.rotate(i * 60 + 15);
        p.drawRoundedRect(QRectF(r * 0.28, -r * 0.07, r * 0.26, r * 0.14), 3, 3);
        p.restore();
    }
    p.setBrush(QColor(40, 40, 44));
    p.drawEllipse(c, r * 0.16, r * 0.16);
}

// Ball bearing layers: outer race, dark gap at 80% of r, balls on a 68% circle, inner race at 56%
// and a pale seal at 40%. A ball of radius 0.09r centred at 0.68r spans 0.59r to 0.77r, so it
// stays inside the gap between the races.
void drawBearing(QPainter& p, QPointF c, qreal r, Random& rnd) {
    p.setPen(QPen(QColor(60, 60, 64), 2));
    p.setBrush(brushedMetal(c, 170, rnd.range(0, 90)));
    p.drawEllipse(c, r, r);
    p.setBrush(QColor(60, 60, 66));
    p.drawEllipse(c, r * 0.8, r * 0.8);
    const int balls = rnd.range(11, 15);
    // The ball gradient is defined around the origin with its focal point up-left. Each ball is
    // drawn after translating to its centre, so this one gradient lights every ball from the same
    // side.
    QRadialGradient ball(QPointF(0, 0), r * 0.09, QPointF(-r * 0.03, -r * 0.03));
    ball.setColorAt(0, QColor(250, 250, 250));
    ball.setColorAt(1, QColor(110, 110, 115));
    for (int i = 0; i < balls; ++i) {
        const qreal a = i * 2 * kPi / balls;
        p.save();
        p.translate(c.x() + r * 0.68 * std::cos(a), c.y() + r * 0.68 * std::sin(a));
        p.setBrush(ball);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(0, 0), r * 0.09, r * 0.09);
        p.restore();
    }
    p.setPen(QPen(QColor(60, 60, 64), 2));
    p.setBrush(brushedMetal(c, 180, 45));
    p.drawEllipse(c, r * 0.56, r * 0.56);
    p.setBrush(QColor(236, 236, 232));
    p.drawEllipse(c, r * 0.4, r * 0.4);
}

// Pump body: the outline is a 0.78r disc joined with three lobes at 0.8r, the first at the top
// (-pi/2) and the others 120 degrees apart.
void drawPump(QPainter& p, QPointF c, qreal r, Random& rnd) {
    QPainterPath flange;
    for (int i = 0; i < 3; ++i) {
        const qreal a = -kPi / 2 + i * 2 * kPi / 3;
        flange.addEllipse(QPointF(c.x() + r * 0.8 * std::cos(a), c.y() + r * 0.8 * std::sin(a)),
                          r * 0.22, r * 0.22);
    }
    flange.addEllipse(c, r * 0.78, r * 0.78);
    // simplified() merges the overlapping ellipses into one outline. Without it the odd-even fill
    // would leave the overlaps unfilled, and the pen would trace circle edges inside the shape.
    flange = flange.simplified();
    p.setPen(QPen(QColor(70, 70, 74), 2));
    p.setBrush(brushedMetal(c, 165, rnd.range(0, 90)));
    p.drawPath(flange);
    // Same radius and start angle as the lobes, so each bolt hole lands in the middle of a lobe.
    boltCircle(p, c, r * 0.8, r * 0.08, 3, -kPi / 2);
    p.setBrush(QColor(50, 50, 56));
    p.drawEllipse(c, r * 0.55, r * 0.55);
    // Impeller vanes: each is a quadratic curve from 0.15r to 0.5r that bends 0.7 rad around the
    // centre. They are drawn with a round-capped pen 5% of r thick.
    const int vanes = rnd.range(6, 9);
    p.setPen(QPen(QColor(190, 190, 196), r * 0.05, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < vanes; ++i) {
        const qreal a = i * 2 * kPi / vanes;
        QPainterPath v;
        v.moveTo(c.x() + r * 0.15 * std::cos(a), c.y() + r * 0.15 * std::sin(a));
        v.quadTo(c.x() + r * 0.4 * std::cos(a + 0.3), c.y() + r * 0.4 * std::sin(a + 0.3),
                 c.x() + r * 0.5 * std::cos(a + 0.7), c.y() + r * 0.5 * std::sin(a + 0.7));
        p.setBrush(Qt::NoBrush);
        p.drawPath(v);
    }
    p.setPen(QPen(QColor(60, 60, 64), 2));
    p.setBrush(QColor(200, 200, 205));
    p.drawEllipse(c, r * 0.13, r * 0.13);
}

// One brake pad inside box, drawn in four parts. A steel backing plate has ears sticking out past
// the left and right edges. The friction lining is inset 7% at the sides, 12% at the top and 10%
// at the bottom, with a centre slot stopping 4 px short of its edges. When sensor is set, a blue
// wire curls up from the top-right corner.
void drawOnePad(QPainter& p, QRectF box, Random& rnd, bool sensor) {
    QPainterPath plate;
    plate.addRoundedRect(box, box.height() * 0.35, box.height() * 0.35);
    plate.addRect(QRectF(box.left() - box.width() * 0.06, box.center().y() - box.height() * 0.12,
                         box.width() * 0.14, box.height() * 0.24));
    plate.addRect(QRectF(box.right() - box.width() * 0.08, box.center().y() - box.height() * 0.12,
                         box.width() * 0.14, box.height() * 0.24));
    // Unites the rounded plate and both ears so the pen draws only the outer edge.
    plate = plate.simplified();
    QLinearGradient steel(box.topLeft(), box.bottomLeft());
    steel.setColorAt(0, QColor(120, 124, 130));
    steel.setColorAt(1, QColor(62, 64, 70));
    p.setPen(QPen(QColor(40, 40, 44), 2));
    p.setBrush(steel);
    p.drawPath(plate);
    const QRectF lining = box.adjusted(box.width() * 0.07, box.height() * 0.12, -box.width() * 0.07,
                                       -box.height() * 0.1);
    QLinearGradient fr(lining.topLeft(), lining.bottomRight());
    // rnd.range(-8, 8) keeps v near 44, so even the v - 4 channel stays positive. The lining
    // shades from a warmer, lighter top-left to a near-neutral bottom-right.
    const int v = 44 + rnd.range(-8, 8);
    fr.setColorAt(0, QColor(v + 22, v + 18, v + 14));
    fr.setColorAt(1, QColor(v, v - 2, v - 4));
    p.setBrush(fr);
    p.setPen(QPen(QColor(25, 25, 25), 1.5));
    p.drawRoundedRect(lining, lining.height() * 0.3, lining.height() * 0.3);
    p.setPen(QPen(QColor(20, 20, 20), 3));
    p.drawLine(QPointF(lining.center().x(), lining.top() + 4),
               QPointF(lining.center().x(), lining.bottom() - 4));
    if (sensor) {
        QPainterPath wire;
        wire.moveTo(box.right() - box.width() * 0.2, box.top());
        wire.cubicTo(box.right(), box.top() - box.height() * 0.6, box.right() + box.width() * 0.1,
                     box.top() - box.height() * 0.1, box.right() + box.width() * 0.15,
                     box.top() - box.height() * 0.4);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(30, 60, 160), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(wire);
    }
}

// Drum brake shoe: a steel arc of 140 degrees starting at from (Qt degrees, counter-clockwise from
// three o'clock). A lining arc at 1.1 times the radius starts 8 degrees later and spans 124,
// leaving 8 degrees of bare steel at each end. drawPart uses from 110 and -70, half a turn apart,
// so the two shoes face each other.
void drawShoe(QPainter& p, QPointF c, qreal r, qreal from, Random& rnd) {
    QPainterPath steel;
    steel.arcMoveTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), from);
    steel.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), from, 140);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(50, 52, 58), r * 0.1, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(steel);
    const qreal rl = r * 1.1;
    QPainterPath lining;
    lining.arcMoveTo(QRectF(c.x() - rl, c.y() - rl, 2 * rl, 2 * rl), from + 8);
    lining.arcTo(QRectF(c.x() - rl, c.y() - rl, 2 * rl, 2 * rl), from + 8, 124);
    const int v = 60 + rnd.range(-10, 10);
    p.setPen(QPen(QColor(v + 10, v, v - 8), r * 0.12, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(lining);
}

// Spin-on filter in body. A horizontal gradient across the width (dark edges, highlight at 30%)
// gives a cylindrical look. A metallic band covers the bottom 12%, short vertical rib lines sit
// near the top edge, and a translucent label band from 36% to 66% of the height carries the brand.
void drawFilter(QPainter& p, QRectF body, const QColor& color, Random& rnd) {
    QLinearGradient g(body.topLeft(), body.topRight());
    g.setColorAt(0, shade(color, 55));
    g.setColorAt(0.3, shade(color, 130));
    g.setColorAt(0.45, shade(color, 105));
    g.setColorAt(1, shade(color, 45));
    p.setPen(QPen(shade(color, 40), 2));
    p.setBrush(g);
    p.drawRoundedRect(body, body.width() * 0.08, body.width() * 0.08);
    // the ribbed base seen from the side
    const QRectF base(body.left() - 2, body.bottom() - body.height() * 0.12, body.width() + 4,
                      body.height() * 0.12);
    QLinearGradient b(base.topLeft(), base.topRight());
    b.setColorAt(0, QColor(90, 90, 95));
    b.setColorAt(0.35, QColor(215, 215, 220));
    b.setColorAt(1, QColor(80, 80, 85));
    p.setBrush(b);
    p.drawRect(base);
    p.setPen(QPen(shade(color, 60), 1));
    const int ribs = rnd.range(14, 22);
    // Lines at i = 1..ribs-1 split the can into ribs equal strips, so no line falls on a side
    // edge.
    for (int i = 1; i < ribs; ++i) {
        const qreal x = body.left() + body.width() * i / ribs;
        p.drawLine(QPointF(x, body.top() + 3), QPointF(x, body.top() + body.height() * 0.08));
    }
    // label band
    const QRectF band(body.left(), body.top() + body.height() * 0.36, body.width(),
                      body.height() * 0.3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(245, 245, 240, 225));
    p.drawRect(band);
    // Text height is 42% of the band. Subtracting half of strokeTextWidth centres it: th 12 gives
    // a 40 px wide word starting 20 px left of centre.
    const qreal th = band.height() * 0.42;
    drawStrokeText(p, QStringLiteral("VEXO"),
                   QPointF(band.center().x() - strokeTextWidth(QStringLiteral("VEXO"), th) / 2,
                           band.center().y() - th / 2),
                   th, shade(color, 60));
}

// Shock absorber centred in area. The chrome rod, from 8% to 40% of the height, is drawn first so
// the tube starting at 38% covers its lower end. The tube colour is a coin flip between near black
// and blue. Below the tube sits a mounting eye. A bar at 55% of the tube height runs from half a
// width left of centre to 0.9 widths right of it.
void drawShock(QPainter& p, QRectF area, Random& rnd) {
    const qreal w = area.width() * 0.16;
    const qreal cx = area.center().x();
    const QRectF tube(cx - w / 2, area.top() + area.height() * 0.38, w, area.height() * 0.52);
    QLinearGradient g(tube.topLeft(), tube.topRight());
    const QColor c = rnd.chance(0.5) ? QColor(30, 30, 34) : QColor(40, 70, 140);
    g.setColorAt(0, shade(c, 60));
    g.setColorAt(0.35, shade(c, 170));
    g.setColorAt(1, shade(c, 50));
    QLinearGradient rod(QPointF(cx - w * 0.15, 0), QPointF(cx + w * 0.15, 0));
    rod.setColorAt(0, QColor(150, 150, 155));
    rod.setColorAt(0.4, QColor(250, 250, 252));
    rod.setColorAt(1, QColor(120, 120, 125));
    p.setPen(QPen(QColor(70, 70, 75), 1));
    p.setBrush(rod);
    p.drawRect(
        QRectF(cx - w * 0.15, area.top() + area.height() * 0.08, w * 0.3, area.height() * 0.32));
    p.setPen(QPen(QColor(20, 20, 20), 2));
    p.setBrush(g);
    p.drawRoundedRect(tube, 4, 4);
    p.setBrush(QColor(60, 60, 64));
    p.drawEllipse(QPointF(cx, tube.bottom() + w * 0.35), w * 0.4, w * 0.4);
    p.setBrush(QColor(220, 220, 220));
    p.drawEllipse(QPointF(cx, tube.bottom() + w * 0.35), w * 0.18, w * 0.18);
    p.setBrush(QColor(90, 90, 96));
    p.drawRect(QRectF(cx - w * 0.5, tube.top() + tube.height() * 0.55, w * 1.4, w * 0.12));
}

// Air filter panel drawn as a parallelogram whose top edge is shifted right by skew, 12% of the
// width. It is filled with alternating light and dark pleats over the area inset by 8% of its
// height on every side.
void drawPanel(QPainter& p, QRectF area, const QColor& frame, const QColor& media, Random& rnd) {
    const qreal skew = area.width() * 0.12;
    QPolygonF outer;
    outer << QPointF(area.left() + skew, area.top()) << QPointF(area.right(), area.top())
          << QPointF(area.right() - skew, area.bottom()) << QPointF(area.left(), area.bottom());
    p.setPen(QPen(shade(frame, 50), 2));
    p.setBrush(frame);
    p.drawPolygon(outer);
    const qreal m = area.height() * 0.08;
    const QRectF in = area.adjusted(m, m, -m, -m);
    const int pleats = rnd.range(22, 36);
    for (int i = 0; i < pleats; ++i) {
        const qreal t0 = static_cast<qreal>(i) / pleats;
        const qreal t1 = static_cast<qreal>(i + 1) / pleats;
        // Maps a fraction t across the pleated face and a height y to an x that follows the slant.
        // With in.left 0, width 100, skew 12 and t 0.5 this gives x 56 at the top and 44 at the
        // bottom, so each pleat is a slanted strip.
        auto at = [&](qreal t, qreal y) {
            const qreal x =
                in.left() + skew * (1 - (y - in.top()) / in.height()) + t * (in.width() - skew);
            return QPointF(x, y);
        };
        QPolygonF pl;
        pl << at(t0, in.top()) << at(t1, in.top()) << at(t1, in.bottom()) << at(t0, in.bottom());
        p.setPen(Qt::NoPen);
        p.setBrush(i % 2 ? shade(media, 85) : shade(media, 112));
        p.drawPolygon(pl);
    }
}

// Spark plug lying on its side, built left to right by advancing x through fixed shares of the
// width. The shares are terminal 8%, insulator 38%, hex 16%, thread 24% and electrode 6%, 92% in
// all, so the right 8% of area stays empty. Heights are fractions of h, 22% of the area height.
void drawPlug(QPainter& p, QRectF area, Random& rnd) {
    const qreal h = area.height() * 0.22;
    const qreal cy = area.center().y();
    qreal x = area.left();
    const qreal len = area.width();
    // terminal
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(QColor(190, 190, 195));
    p.drawRoundedRect(QRectF(x, cy - h * 0.2, len * 0.08, h * 0.4), 3, 3);
    x += len * 0.08;
    QLinearGradient ceramic(0, cy - h / 2, 0, cy + h / 2);
    ceramic.setColorAt(0, QColor(250, 250, 248));
    ceramic.setColorAt(0.5, QColor(232, 232, 228));
    ceramic.setColorAt(1, QColor(170, 170, 168));
    p.setBrush(ceramic);
    p.drawRoundedRect(QRectF(x, cy - h * 0.38, len * 0.38, h * 0.76), 8, 8);
    p.setPen(QPen(QColor(190, 190, 186), 2));
    // Four rings on the insulator, spaced 4.5% of the length apart.
    for (int i = 1; i < 5; ++i) {
        const qreal rx = x + len * 0.02 + i * len * 0.045;
        p.drawLine(QPointF(rx, cy - h * 0.38), QPointF(rx, cy + h * 0.38));
    }
    x += len * 0.38;
    QLinearGradient hex(0, cy - h / 2, 0, cy + h / 2);
    hex.setColorAt(0, QColor(150, 150, 155));
    hex.setColorAt(0.4, QColor(235, 235, 240));
    hex.setColorAt(1, QColor(100, 100, 105));
    p.setPen(QPen(QColor(60, 60, 64), 1.5));
    p.setBrush(hex);
    p.drawRect(QRectF(x, cy - h * 0.5, len * 0.16, h));
    p.drawLine(QPointF(x, cy), QPointF(x + len * 0.16, cy));
    x += len * 0.16;
    p.drawRect(QRectF(x, cy - h * 0.3, len * 0.24, h * 0.6));
    p.setPen(QPen(QColor(90, 90, 96), 2));
    // Each thread line leans 1.2% of the length to the right so the section reads as a helix.
    const int turns = rnd.range(12, 18);
    for (int i = 0; i < turns; ++i) {
        const qreal tx = x + len * 0.24 * i / turns;
        p.drawLine(QPointF(tx, cy - h * 0.3), QPointF(tx + len * 0.012, cy + h * 0.3));
    }
    x += len * 0.24;
    p.setPen(QPen(QColor(140, 110, 60), 4, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(x, cy), QPointF(x + len * 0.06, cy));
    p.drawLine(QPointF(x + len * 0.06, cy - h * 0.25), QPointF(x + len * 0.06, cy + h * 0.05));
}

// Toothed belt: a stadium-shaped loop (corner radius half the height) stroked at 7% of the height.
// Tooth marks are spaced evenly along its length by pointAtPercent. For a kit, two pulleys sit at
// 35% and 65% of the width.
void drawBelt(QPainter& p, QRectF area, Random& rnd, bool kit) {
    const qreal t = area.height() * 0.07;
    QPainterPath loop;
    loop.addRoundedRect(area, area.height() / 2, area.height() / 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(28, 28, 30), t));
    p.drawPath(loop);
    p.setPen(QPen(QColor(60, 60, 64), 1));
    const int teeth = rnd.range(60, 90);
    for (int i = 0; i < teeth; ++i) {
        const QPointF a = loop.pointAtPercent(static_cast<qreal>(i) / teeth);
        p.drawEllipse(a, t * 0.25, t * 0.25);
    }
    if (kit) {
        for (int i = 0; i < 2; ++i) {
            const QPointF c(area.left() + area.width() * (0.35 + 0.3 * i), area.center().y());
            const qreal r = area.height() * 0.16;
            p.setPen(QPen(QColor(60, 60, 64), 2));
            p.setBrush(brushedMetal(c, 175, 20 + 40 * i));
            p.drawEllipse(c, r, r);
            p.setBrush(QColor(40, 40, 44));
            p.drawEllipse(c, r * 0.3, r * 0.3);
        }
    }
}

// Coil spring seen slightly from above. The helix is sampled 24 times per turn; each sample rises
// by pitch/24 and is moved by tilt*sin(a) for perspective. Samples are split into a back half (sin
// < 0) and a front half. The back is drawn first, thinner and darker, then the front over it,
// giving the coils depth.
void drawSpring(QPainter& p, QRectF area, Random& rnd) {
    const int turns = rnd.range(6, 9);
    const QColor c = rnd.chance(0.5) ? QColor(30, 30, 34) : QColor(180, 40, 40);
    const qreal radius = std::min(area.width() * 0.28, area.height() * 0.32);
    const qreal tilt = radius * 0.22;
    // pitch leaves tilt free at top and bottom. With height 200, radius 40 (tilt 8.8) and 8 turns
    // it is (200 - 17.6) / 8, about 22.8 px per turn.
    const qreal pitch = (area.height() - 2 * tilt) / turns;
    QPainterPath back, front;
    for (int i = 0; i <= turns * 24; ++i) {
        // The half-sample offset keeps every angle off the zero crossings of sin, so samples 0..11
        // of each turn land on the front and 12..23 on the back.
        const qreal a = (i + 0.5) * 2 * kPi / 24;
        const QPointF pt(area.center().x() + radius * std::cos(a),
                         area.top() + tilt + pitch * i / 24.0 + tilt * std::sin(a));
        QPainterPath& path = std::sin(a) < 0 ? back : front;
        // A new subpath starts every twelfth sample, where the sides switch. Otherwise each half
        // turn would be joined to the previous one on the same side by a straight line across the
        // coil.
        if (path.elementCount() == 0 || (i % 12) == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(shade(c, 60), pitch * 0.32, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(back);
    p.setPen(QPen(shade(c, 150), pitch * 0.38, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(front);
}

// Control arm: a curved triangle through two pivots a and b on the left and a point c on the right
// whose height varies by rnd.range(-10, 10) px. The pivots get round bushings, and c gets a shaded
// boot with a pale rectangle above it.
void drawArm(QPainter& p, QRectF area, Random& rnd) {
    const QPointF a(area.left() + area.width() * 0.08, area.top() + area.height() * 0.3);
    const QPointF b(area.left() + area.width() * 0.08, area.bottom() - area.height() * 0.2);
    const QPointF c(area.right() - area.width() * 0.1, area.center().y() + rnd.range(-10, 10));
    QPainterPath arm;
    arm.moveTo(a);
    arm.quadTo(QPointF(area.center().x(), area.top() + area.height() * 0.2), c);
    arm.quadTo(QPointF(area.center().x(), area.bottom() - area.height() * 0.1), b);
    arm.quadTo(QPointF(area.left() + area.width() * 0.3, area.center().y()), a);
    QLinearGradient g(area.topLeft(), area.bottomLeft());
    g.setColorAt(0, QColor(75, 75, 80));
    g.setColorAt(0.5, QColor(35, 35, 38));
    g.setColorAt(1, QColor(15, 15, 16));
    p.setPen(QPen(QColor(10, 10, 10), 2));
    p.setBrush(g);
    p.drawPath(arm);
    const qreal r = area.height() * 0.09;
    for (const QPointF& pt : {a, b}) {
        p.setBrush(QColor(55, 55, 60));
        p.drawEllipse(pt, r * 1.3, r * 1.3);
        p.setBrush(QColor(20, 20, 20));
        p.drawEllipse(pt, r * 0.6, r * 0.6);
    }
    QRadialGradient boot(c, r * 1.4, c - QPointF(r * 0.4, r * 0.4));
    boot.setColorAt(0, QColor(90, 90, 95));
    boot.setColorAt(1, QColor(15, 15, 15));
    p.setBrush(boot);
    p.drawEllipse(c, r * 1.4, r * 1.2);
    p.setBrush(QColor(200, 200, 205));
    p.drawRect(QRectF(c.x() - r * 0.25, c.y() - r * 2.6, r * 0.5, r * 1.4));
}

// Dispatches on shape. Round parts are centred in area with a radius of 45% of its shorter side;
// the others receive area itself or an inset of it. Random draws also happen in argument lists
// here (pad sensor, filter colour, panel colours, belt kit), so they are part of the draw order
// too.
void drawPart(QPainter& p, Shape shape, QRectF area, Random& rnd) {
    const QPointF c = area.center();
    const qreal r = std::min(area.width(), area.height()) * 0.45;
    static const QColor filterColors[] = {QColor(20, 70, 160), QColor(225, 110, 20),
                                          QColor(30, 30, 34), QColor(230, 200, 40),
                                          QColor(240, 240, 236)};
    switch (shape) {
        case Shape::Disc:
            drawDisc(p, c, r, rnd, false);
            break;
        case Shape::Drum:
            drawDisc(p, c, r, rnd, true);
            break;
        case Shape::Clutch:
            drawClutch(p, c, r, rnd);
            break;
        case Shape::Pump:
            drawPump(p, c, r, rnd);
            break;
        case Shape::Bearing:
            drawBearing(p, c, r, rnd);
            break;
        case Shape::Pads: {
            // Two pads, each 42% by 30% of area: the first sits above the centre line on the left,
            // the second below it on the right. Only the first can carry a wear sensor.
            const qreal w = area.width() * 0.42, h = area.height() * 0.3;
            drawOnePad(p, QRectF(area.left() + area.width() * 0.04, c.y() - h * 1.1, w, h), rnd,
                       rnd.chance(0.5));
            drawOnePad(p, QRectF(area.right() - w - area.width() * 0.04, c.y() + h * 0.1, w, h),
                       rnd, false);
            break;
        }
        case Shape::Shoes:
            drawShoe(p, c - QPointF(r * 0.1, 0), r * 0.8, 110, rnd);
            drawShoe(p, c + QPointF(r * 0.1, 0), r * 0.8, -70, rnd);
            break;
        case Shape::Filter: {
            // The filter width follows the height (62% of it), keeping the can's proportions
            // whatever the area's aspect ratio.
            const qreal w = area.height() * 0.62;
            drawFilter(
                p,
                QRectF(c.x() - w / 2, area.top() + area.height() * 0.08, w, area.height() * 0.84),
                rnd.pick(filterColors), rnd);
            break;
        }
        case Shape::Shock:
            drawShock(p, area, rnd);
            break;
        case Shape::Panel:
            drawPanel(p,
                      area.adjusted(area.width() * 0.05, area.height() * 0.2, -area.width() * 0.05,
                                    -area.height() * 0.2),
                      rnd.chance(0.5) ? QColor(40, 40, 44) : QColor(225, 120, 40),
                      rnd.chance(0.6) ? QColor(236, 232, 214) : QColor(90, 90, 92), rnd);
            break;
        case Shape::Plug:
            drawPlug(p, area.adjusted(0, area.height() * 0.1, 0, -area.height() * 0.1), rnd);
            break;
        case Shape::Belt:
            drawBelt(p, area.adjusted(0, area.height() * 0.15, 0, -area.height() * 0.15), rnd,
                     rnd.chance(0.4));
            break;
        case Shape::Spring:
            drawSpring(p, area, rnd);
            break;
        case Shape::Arm:
            drawArm(p, area, rnd);
            break;
    }
}

// Package box in a simple oblique view. The front face is lowered by 0.6 depth and narrowed by
// depth, and the top and side polygons fill the gap. The front carries the brand, a yellow stripe
// at 72% of its height, the label and a clipped picture of the part.
void drawBox(QPainter& p, QRectF area, Shape shape, const QString& label, Random& rnd) {
    const qreal depth = area.width() * 0.14;
    const QRectF front(area.left(), area.top() + depth * 0.6, area.width() - depth,
                       area.height() - depth * 0.6);
    const QColor body = rnd.chance(0.5) ? QColor(22, 52, 110) : QColor(18, 40, 84);
    QPolygonF top, side;
    top << front.topLeft() << QPointF(front.left() + depth, area.top())
        << QPointF(area.right(), area.top()) << front.topRight();
    side << front.topRight() << QPointF(area.right(), area.top())
         << QPointF(area.right(), area.bottom() - depth * 0.6) << front.bottomRight();
    p.setPen(QPen(shade(body, 50), 2));
    p.setBrush(body.lighter(150));
    p.drawPolygon(top);
    p.setBrush(body.darker(140));
    p.drawPolygon(side);
    QLinearGradient fg(front.topLeft(), front.bottomRight());
    fg.setColorAt(0, body.lighter(120));
    fg.setColorAt(1, body);
    p.setBrush(fg);
    p.drawRect(front);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 196, 20));
    p.drawRect(QRectF(front.left(), front.top() + front.height() * 0.72, front.width(),
                      front.height() * 0.09));
    const qreal brandH = std::min(front.height() * 0.14, front.width() * 0.11);
    drawStrokeText(p, QStringLiteral("VEXO"),
                   front.topLeft() + QPointF(front.width() * 0.06, front.height() * 0.1), brandH,
                   QColor(250, 250, 250));
    const qreal lh = front.height() * 0.09;
    const qreal maxW = front.width() * 0.88;
    // Shrinks the label only when it would overflow 88% of the front width. With front width 500
    // (maxW 440), lh 36 and a 20-character label the width is 600, so h = 36 * 440 / 600 = 26.4.
    // The max with 1 avoids dividing by zero for an empty label.
    const qreal h = std::min(lh, lh * maxW / std::max<qreal>(1, strokeTextWidth(label, lh)));
    drawStrokeText(
        p, label, QPointF(front.left() + front.width() * 0.06, front.top() + front.height() * 0.86),
        h, QColor(250, 250, 250));
    // small picture of the part on the package
    QRectF icon(front.left() + front.width() * 0.56, front.top() + front.height() * 0.08,
                front.width() * 0.38, front.height() * 0.56);
    // save/restore scopes the clip to the icon so later drawing is not cut off. The part is drawn
    // 6 px inside the icon's edge.
    p.save();
    p.setClipRect(icon);
    p.fillRect(icon, QColor(236, 238, 242));
    drawPart(p, shape, icon.adjusted(6, 6, -6, -6), rnd);
    p.restore();
}

// Engineering-style dimension between a and b. Both extension lines run 1.15 times the offset and
// the dimension line sits at the offset, with filled arrowheads at both ends and text beside it.
// offset moves along x for vertical dimensions and along y otherwise, and its sign decides which
// side the text goes on.
void drawDimension(QPainter& p, QPointF a, QPointF b, qreal offset, const QString& text,
                   bool vertical) {
    const QColor ink(30, 40, 120);
    p.setPen(QPen(ink, 1));
    const QPointF off = vertical ? QPointF(offset, 0) : QPointF(0, offset);
    p.drawLine(a, a + off * 1.15);
    p.drawLine(b, b + off * 1.15);
    const QPointF a2 = a + off, b2 = b + off;
    p.drawLine(a2, b2);
    p.setBrush(ink);
    const qreal s = 5;
    // The arrow's base lies 2*s back from the tip along dir, with half-width 0.6*s either side.
    // Passing -d at a2 and d at b2 puts both heads at the line's ends, pointing outward.
    auto arrow = [&](QPointF tip, QPointF dir) {
        const QPointF n(-dir.y(), dir.x());
        QPolygonF t;
        t << tip << tip - dir * s * 2 + n * s * 0.6 << tip - dir * s * 2 - n * s * 0.6;
        p.drawPolygon(t);
    };
    const QPointF d = (b2 - a2) / std::hypot((b2 - a2).x(), (b2 - a2).y());
    arrow(a2, -d);
    arrow(b2, d);
    const qreal h = 11;
    const QPointF mid = (a2 + b2) / 2;
    const qreal w = strokeTextWidth(text, h);
    // Vertical dimensions put the text 6 px to the right of the line, or right-aligned 6 px to its
    // left for negative offsets. Horizontal ones centre it 5 px below or above.
    if (vertical)
        drawStrokeText(p, text, mid + QPointF(offset > 0 ? 6 : -w - 6, -h / 2), h, ink);
    else
        drawStrokeText(p, text, mid + QPointF(-w / 2, offset > 0 ? 5 : -h - 5), h, ink);
}

// Line drawing for the Drawing view. Both random sizes are taken before the switch, so every shape
// consumes the same two numbers. Round parts get a circle with centre lines, hub rings, an outer
// size d1 and a hub size d1/3 (integer division: 250 gives 83). Other parts get a rounded
// rectangle dimensioned d1/2 wide and d2*2 high.
void drawDrawing(QPainter& p, Shape shape, QRectF area, Random& rnd) {
    const QColor ink(20, 20, 24);
    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    const QPointF c = area.center();
    const qreal r = std::min(area.width(), area.height()) * 0.34;
    const int d1 = rnd.range(18, 32) * 10, d2 = rnd.range(4, 30);
    switch (shape) {
        case Shape::Disc:
        case Shape::Drum:
        case Shape::Clutch:
        case Shape::Pump:
        case Shape::Bearing:
        case Shape::Shoes:
            p.drawEllipse(c, r, r);
            p.setPen(QPen(ink, 1, Qt::DashDotLine));
            p.drawLine(c - QPointF(r * 1.2, 0), c + QPointF(r * 1.2, 0));
            p.drawLine(c - QPointF(0, r * 1.2), c + QPointF(0, r * 1.2));
            p.setPen(QPen(ink, 2));
            p.drawEllipse(c, r * 0.45, r * 0.45);
            p.drawEllipse(c, r * 0.17, r * 0.17);
            drawDimension(p, c - QPointF(r, 0), c + QPointF(r, 0), r * 1.2, QString::number(d1),
                          false);
            drawDimension(p, c - QPointF(0, r * 0.45), c + QPointF(0, r * 0.45), -r * 1.25,
                          QString::number(d1 / 3), true);
            break;
        default: {
            const QRectF body(c.x() - r * 1.1, c.y() - r * 0.55, r * 2.2, r * 1.1);
            p.drawRoundedRect(body, 6, 6);
            p.drawLine(QPointF(body.left(), body.center().y()),
                       QPointF(body.right(), body.center().y()));
            drawDimension(p, body.bottomLeft(), body.bottomRight(), r * 0.35,
                          QString::number(d1 / 2), false);
            drawDimension(p, body.topRight(), body.bottomRight(), r * 0.25, QString::number(d2 * 2),
                          true);
            break;
        }
    }
}

// Camera grain: keeps the JPEG sizes close to real product photos and hides gradient banding.
void grain(QImage& img, Random& rnd, int amplitude) {
    const int span = 2 * amplitude + 1;
    std::uint64_t bits = 0;
    int left = 0;
    for (int y = 0; y < img.height(); ++y) {
        // Reading the scan line as QRgb matches the Format_RGB32 image drawPicture creates, one
        // 32-bit pixel per QRgb.
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (left == 0) {
                bits = rnd.next();
                left = 8;
            }
            const int n = static_cast<int>(bits & 0xff) % span - amplitude;
            bits >>= 8;
            --left;
            const QRgb px = line[x];
            line[x] = qRgb(qBound(0, qRed(px) + n, 255), qBound(0, qGreen(px) + n, 255),
                           qBound(0, qBlue(px) + n, 255));
        }
    }
}

}  // namespace

// Matches the advance drawStrokeText uses: five units of height/6 per character, whether or not
// the glyph draws anything. "VEXO" at height 12 is 40 px wide.
qreal strokeTextWidth(const QString& text, qreal height) {
    return text.size() * height * 5.0 / 6.0;
}

// Builds one QPainterPath from all characters. unit is a sixth of the height, and x grid values
// are scaled by 0.8 unit. The rightmost column (x 4) therefore ends 3.2 units in, and the 5-unit
// advance leaves a gap before the next character. '|' starts a new stroke; its first point is a
// moveTo, later ones lineTo. The round-capped pen is at least 1.2 px, or 12% of the height.
void drawStrokeText(QPainter& p, const QString& text, const QPointF& topLeft, qreal height,
                    const QColor& color) {
    const qreal unit = height / 6.0;
    QPainterPath path;
    qreal x0 = topLeft.x();
    for (const QChar ch : text) {
        const char* g = glyph(ch);
        bool start = true;
        for (const char* s = g; *s; ++s) {
            if (*s == '|') {
                start = true;
                continue;
            }
            const QPointF pt(x0 + (s[0] - '0') * unit * 0.8, topLeft.y() + (s[1] - '0') * unit);
            // Steps past the y digit of the pair; the loop's ++s then reaches the next pair or
            // separator.
            ++s;
            if (start)
                path.moveTo(pt);
            else
                path.lineTo(pt);
            start = false;
        }
        x0 += unit * 5;
    }
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, std::max<qreal>(1.2, height * 0.12), Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.drawPath(path);
    p.restore();
}

QImage drawPicture(const Picture& pic) {
    Random rnd(pic.seed);
    // Format_RGB32 has no alpha. Its pixels start undefined until backdrop fills every one.
    QImage img(pic.width, pic.height, QImage::Format_RGB32);
    const int w = pic.width, h = pic.height;
    {
        // The painter lives in this inner block so it has finished with the image before grain
        // writes to the scan lines directly.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        backdrop(p, w, h, rnd, pic.view == View::Drawing);
        const QRectF area(w * 0.12, h * 0.1, w * 0.76, h * 0.72);
        switch (pic.view) {
            case View::Part:
                floorShadow(p, w / 2.0, area.bottom(), area.width() * 0.45, h * 0.05);
                drawPart(p, pic.shape, area, rnd);
                if (!pic.label.isEmpty()) {
                    // Label height is 6% of the picture height, smaller for long labels so the
                    // text never exceeds 80% of the width. At w 800, h 600 and 10 characters the
                    // cap is 800 * 0.8 / 10 * 1.2 = 76.8, so 36 is used. That gives 300 px of
                    // text, placed 4% in from the right edge at x 468.
                    const qreal lh = std::min<qreal>(
                        h * 0.06, w * 0.8 / std::max(1, int(pic.label.size())) * 1.2);
                    drawStrokeText(
                        p, pic.label,
                        QPointF(w - strokeTextWidth(pic.label, lh) - w * 0.04, h - lh - h * 0.05),
                        lh, QColor(70, 70, 80));
                }
                break;
            case View::Box:
                floorShadow(p, w / 2.0, area.bottom() + h * 0.05, area.width() * 0.5, h * 0.04);
                drawBox(p, area.adjusted(area.width() * 0.08, 0, -area.width() * 0.08, h * 0.05),
                        pic.shape, pic.label, rnd);
                break;
            case View::Drawing:
                drawDrawing(p, pic.shape, QRectF(0, 0, w, h), rnd);
                drawStrokeText(p, pic.label, QPointF(w * 0.04, h * 0.04), h * 0.045,
                               QColor(20, 20, 24));
                break;
        }
    }
    // Line drawings get lighter grain (amplitude 2) than the photo views (5).
    grain(img, rnd, pic.view == View::Drawing ? 2 : 5);
    return img;
}

// Encodes into an in-memory QByteArray through a QBuffer. If the JPEG writer fails, an empty array
// is returned instead of partial bytes.
QByteArray toJpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArrayLiteral("jpeg"));
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes;
}

// Goes from a Picture description straight to JPEG bytes, using toJpeg's default quality.
QByteArray renderJpeg(const Picture& pic) {
    return toJpeg(drawPicture(pic));
}

}  // namespace vexo::demogen
