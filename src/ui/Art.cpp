/*
 * Draws the program's pictures at run time instead of loading them from files. canvas() gives each
 * one a transparent pixmap whose pixel count follows the screen's device pixel ratio, while its
 * coordinates stay in layout units. logo() scales every shape by its size. splashPicture() fills a
 * gradient, paints logo(110) on it and adds two lines of text at fixed unit positions that do not
 * grow with the size. bottomBar() is a gradient with a stripe along its top edge.
 */
#include "ui/Art.h"

#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vexo::ui::art {

namespace {

// A transparent pixmap of `size` layout units with as many pixels as the screens show them with.
QPixmap canvas(QSize size) {
    // Without a QGuiApplication (qGuiApp is null) the ratio falls back to 1.0. For example, 100x50
    // units at ratio 1.5 give a 150x75-pixel buffer.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pm(size * ratio);
    // With the ratio set, painters treat the buffer as 100x50 units, so every coordinate below
    // stays in layout units.
    pm.setDevicePixelRatio(ratio);
    // A new QPixmap's contents are undefined until it is filled.
    pm.fill(Qt::transparent);
    return pm;
}

}  // namespace

QPixmap logo(int size) {
    QPixmap pm = canvas(QSize(size, size));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x32, 0x32, 0x32));
    p.setPen(Qt::NoPen);
    // The corner radius is 18% of the side, so logo(110) gets corners of 19.8 units.
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.18, size * 0.18);
    QPainterPath v;
    // The seven vertices, given as fractions of the size, form a V with a flat foot that is
    // symmetric about 0.5. So the shape scales with any size.
    v.moveTo(size * 0.18, size * 0.22);
    v.lineTo(size * 0.38, size * 0.22);
    v.lineTo(size * 0.50, size * 0.58);
    v.lineTo(size * 0.62, size * 0.22);
    v.lineTo(size * 0.82, size * 0.22);
    v.lineTo(size * 0.60, size * 0.80);
    v.lineTo(size * 0.40, size * 0.80);
    v.closeSubpath();
    p.setBrush(QColor(0xFC, 0xB2, 0x39));
    p.drawPath(v);
    return pm;
}

QPixmap splashPicture(QSize size) {
    QPixmap pm = canvas(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0xFC, 0xB2, 0x39));
    g.setColorAt(1, QColor(0xCB, 0x75, 0x1F));
    p.fillRect(QRect(QPoint(), size), g);
    // The text rectangle starts at x 170, which leaves 20 units after the logo's right edge at 40
    // + 110 = 150.
    p.drawPixmap(40, 60, logo(110));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(64);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x32, 0x32, 0x32));
    p.drawText(QRect(170, 60, 300, 110), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VEXO"));
    f.setPixelSize(26);
    f.setBold(false);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(40, 200, 420, 40), Qt::AlignLeft, QStringLiteral("Каталог запасных частей"));
    // The alpha of 60 leaves the gradient showing through the bottom 30-unit band.
    p.fillRect(QRect(0, size.height() - 30, size.width(), 30), QColor(0x32, 0x32, 0x32, 60));
    return pm;
}

QPixmap bottomBar(QSize size) {
    QPixmap pm = canvas(size);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0x4A, 0x4A, 0x4A));
    g.setColorAt(1, QColor(0x23, 0x23, 0x23));
    p.fillRect(QRect(QPoint(), size), g);
    p.fillRect(QRect(0, 0, size.width(), 3), QColor(0xFC, 0xB2, 0x39));
    return pm;
}

}  // namespace vexo::ui::art
