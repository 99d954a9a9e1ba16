#include "ui/MessageBox.h"

#include <QApplication>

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
    if (r.selectable)
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

QMessageBox::StandardButton MessageBox::show(QWidget* parent, QMessageBox::Icon icon,
                                             const QString& caption, const QString& text,
                                             QMessageBox::StandardButtons buttons) {
    return run(parent, Request{icon, caption, text, buttons});
}

void MessageBox::showSelectable(QWidget* parent, const QString& caption, const QString& text) {
    run(parent, Request{QMessageBox::Information, caption, text, QMessageBox::Ok, true});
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
