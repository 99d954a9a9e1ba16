#pragma once

#include <QTimer>
#include <QWidget>

namespace vexo::update {

// The indicator for work of unknown length: a gradient that runs across the bar, one step every
// 10 ms, starting again at the end.
class WaitingAnimation : public QWidget {
    Q_OBJECT
public:
    explicit WaitingAnimation(QWidget* parent);
    void restart();
    int restarts() const { return restarts_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QTimer timer_;
    int position_ = 0;
    int restarts_ = 0;
};

}  // namespace vexo::update
