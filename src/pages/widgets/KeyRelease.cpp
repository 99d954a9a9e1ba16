/*
 * Watches a widget's key events and calls a handler when a key is released, but only if that same
 * key's press was seen there; the pressed keys are kept in a set.
 */
#include "pages/widgets/KeyRelease.h"

#include <QKeyEvent>
#include <QWidget>

#include "ui/Guarded.h"

namespace vexo::pages {

void KeyRelease::watch(QWidget* widget, Handler handler) {
    // The filter is parented to the widget, so it lives as long as the widget.
    new KeyRelease(widget, std::move(handler));
}

KeyRelease::KeyRelease(QWidget* widget, Handler handler)
    : QObject(widget), handler_(std::move(handler)) {
    widget->installEventFilter(this);
}

bool KeyRelease::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* e = static_cast<QKeyEvent*>(event);
            if (!e->isAutoRepeat())
                pressed_.insert(e->key());
            break;
        }
        case QEvent::KeyRelease: {
            auto* e = static_cast<QKeyEvent*>(event);
            if (!e->isAutoRepeat() && pressed_.remove(e->key())) {
                const int key = e->key();
                ui::guarded([this, key] { handler_(key); })();
            }
            break;
        }
        case QEvent::FocusOut:
            // Losing focus forgets held keys, so a key held when focus leaves does not fire on a
            // later release here.
            pressed_.clear();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vexo::pages
