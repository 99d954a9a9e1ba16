#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace vexo::ui {

// Every message box of the program goes through here, so tests can answer without a dialog.
class MessageBox {
public:
    struct Request {
        QMessageBox::Icon icon;
        QString caption;
        QString text;
        QMessageBox::StandardButtons buttons;
    };
    // Returns the button pressed (QMessageBox::Yes, No, Ok ...).
    using Hook = std::function<QMessageBox::StandardButton(const Request&)>;

    static QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon,
                                            const QString& caption, const QString& text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    // The application's standard error box: the text with a full stop appended when its last
    // character's code is above that of the full stop; caption: the application title.
    static void showStandardError(const QString& text);
    static QString standardErrorText(const QString& text);

    static void setHook(Hook hook);
    static void clearHook() { setHook({}); }
};

}  // namespace vexo::ui
