#include "ui/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

namespace vexo::ui {

namespace {
MessageBox::Hook& hook() {
    static MessageBox::Hook h;
    return h;
}
}  // namespace

QString applicationTitle() {
    return QStringLiteral("Каталог VEXO");
}

void MessageBox::setHook(Hook h) {
    hook() = std::move(h);
}

namespace {

QMessageBox::StandardButton run(QWidget* parent, const MessageBox::Request& r) {
    if (hook())
        return hook()(r);
    // Texts carry what the server and the catalogue said: shown as they are, never as markup.
    QMessageBox box(parent);
    box.setIcon(r.icon);
    box.setWindowTitle(r.caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(r.text);
    box.setStandardButtons(r.buttons);
    if (r.selectable) {
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // The box takes the keys for its buttons when it shows (and its own Ctrl+C copies the
        // whole box, frame and captions): the label gets them back once it is shown.
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        const qsizetype start = r.selected.isEmpty() ? -1 : r.text.lastIndexOf(r.selected);
        if (label && start >= 0) {
            QTimer::singleShot(0, label, [label, start, length = r.selected.size()] {
                label->setFocus(Qt::OtherFocusReason);
                label->setSelection(int(start), int(length));
            });
        }
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

QMessageBox::StandardButton MessageBox::show(QWidget* parent, QMessageBox::Icon icon,
                                             const QString& caption, const QString& text,
                                             QMessageBox::StandardButtons buttons) {
    return run(parent, Request{icon, caption, text, buttons, false, {}});
}

void MessageBox::showSelectable(QWidget* parent, const QString& caption, const QString& text,
                                const QString& selected) {
    run(parent, Request{QMessageBox::Information, caption, text, QMessageBox::Ok, true, selected});
}

QString MessageBox::standardErrorText(const QString& text) {
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + QLatin1Char('.');
    return text;
}

void MessageBox::showStandardError(const QString& text) {
    show(QApplication::activeWindow(), QMessageBox::Critical, applicationTitle(),
         standardErrorText(text));
}

}  // namespace vexo::ui
