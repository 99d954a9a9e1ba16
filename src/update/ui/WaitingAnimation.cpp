/*
 * Moves a 50-pixel band, blue in the middle and clear at both ends, one pixel per 10 ms tick
 * across white. restart puts it back at the left and counts restarts.
 */
#include "update/ui/WaitingAnimation.h"

#include <QLinearGradient>
#include <QPainter>

namespace vexo::update {

WaitingAnimation::WaitingAnimation(QWidget* parent) : QWidget(parent) {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // At a width of 428 the position wraps at 478, so the band starts wholly off the left
        // edge.
        position_ = (position_ + 1) % qMax(1, width() + 50);
        update();
    });
}

void WaitingAnimation::restart() {
    position_ = 0;
    ++restarts_;
    timer_.start();
    update();
}

void WaitingAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int x = position_ - 50;
    QLinearGradient g(x, 0, x + 50, 0);
    g.setColorAt(0, QColor(0x31, 0x6A, 0xC5, 0));
    g.setColorAt(0.5, QColor(0x31, 0x6A, 0xC5));
    g.setColorAt(1, QColor(0x31, 0x6A, 0xC5, 0));
    p.fillRect(QRect(x, 0, 50, height()), g);
}

}  // namespace vexo::update
