/*
 * Holds the completion for a result shown in part and runs it once. It runs either when asked or
 * just before a watched widget handles input that may need the whole result.
 */
#include "pages/widgets/PartialResult.h"

#include <QEvent>
#include <QWidget>

namespace vexo::pages {

void PartialResult::watch(QWidget* w) {
    w->installEventFilter(this);
}

void PartialResult::begin(std::function<void()> complete) {
    complete_ = std::move(complete);
}

void PartialResult::ensureWhole() {
    if (!complete_)
        return;
    // Taken first: the completion may replace the result, and must run once.
    const std::function<void()> complete = std::exchange(complete_, nullptr);
    complete();
}

bool PartialResult::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            // The base result is returned, so the event still reaches the widget, after the result
            // has been made whole.
            ensureWhole();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, e);
}

}  // namespace vexo::pages
