#include "ui/MessageBox.h"

#include <QApplication>

namespace vexo::ui {

namespace {
MessageBox::Hook& hook() {
    static MessageBox::Hook h;
    return h;
}
}  // namespace

void MessageBox::setHook(Hook h) {
    hook() = std::move(h);
}

QMessageBox::StandardButton MessageBox::show(QWidget* parent, QMessageBox::Icon icon,
                                             const QString& caption, const QString& text,
                                             QMessageBox::StandardButtons buttons) {
    if (hook())
        return hook()(Request{icon, caption, text, buttons});
    QMessageBox box(icon, caption, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString MessageBox::standardErrorText(const QString& text) {
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + QLatin1Char('.');
    return text;
}

void MessageBox::showStandardError(const QString& text) {
    show(QApplication::activeWindow(), QMessageBox::Critical,
         QApplication::applicationDisplayName(), standardErrorText(text));
}

}  // namespace vexo::ui
