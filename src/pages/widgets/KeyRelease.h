#pragma once

#include <QObject>
#include <QSet>
#include <functional>

class QWidget;

namespace vexo::pages {

// Calls back when a key is released in a widget, but only when the same key was pressed there
// too: a key pressed in one control never acts in another that has just taken the focus.
class KeyRelease : public QObject {
public:
    using Handler = std::function<void(int key)>;
    static void watch(QWidget* widget, Handler handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyRelease(QWidget* widget, Handler handler);
    Handler handler_;
    QSet<int> pressed_;
};

}  // namespace vexo::pages
