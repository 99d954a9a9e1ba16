#include "pages/widgets/ChoiceBox.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWheelEvent>

namespace vexo::pages {

ChoiceBox::ChoiceBox(const QString& name, QWidget* parent) : QComboBox(parent) {
    setObjectName(name);
    setEditable(false);
    // A choice from the open list ends any browsing before it.
    connect(this, &QComboBox::activated, this, [this] {
        if (!browsing_)
            browsed_ = false;
    });
}

template <class Handle>
void ChoiceBox::browse(Handle handle) {
    const int before = currentIndex();
    browsing_ = true;
    try {
        handle();
    } catch (...) {
        browsing_ = false;
        throw;
    }
    browsing_ = false;
    if (currentIndex() != before)
        browsed_ = true;
}

void ChoiceBox::keyPressEvent(QKeyEvent* e) {
    // Enter takes the item: the page's handler runs on its release, as a choice.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        browsed_ = false;
    browse([&] { QComboBox::keyPressEvent(e); });
}

void ChoiceBox::wheelEvent(QWheelEvent* e) {
    browse([&] { QComboBox::wheelEvent(e); });
}

void ChoiceBox::focusOutEvent(QFocusEvent* e) {
    QComboBox::focusOutEvent(e);
    // The list's own popup, another window or a menu take the focus only for a while.
    const bool leftForGood = e->reason() != Qt::PopupFocusReason &&
                             e->reason() != Qt::ActiveWindowFocusReason && !view()->isVisible();
    if (browsed_ && leftForGood) {
        browsed_ = false;
        emit browsingEnded();
    }
}

}  // namespace vexo::pages
