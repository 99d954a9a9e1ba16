#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace vexo::ui {

// The program's title: the main window's caption and that of the standard error box.
QString applicationTitle();

// Every message box of the program goes through here, so tests can answer without a dialog.
class MessageBox {
public:
    struct Request {
        QMessageBox::Icon icon;
        QString caption;
        QString text;
        QMessageBox::StandardButtons buttons;
        bool selectable = false;  // the user can select and copy the text
        QString selected;         // the part shown selected, with the keys (an address, a path)
        QString whole;            // a part never broken across lines (an e-mail address)
    };
    // Returns the button pressed (QMessageBox::Yes, No, Ok ...).
    using Hook = std::function<QMessageBox::StandardButton(const Request&)>;

    static QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon,
                                            const QString& caption, const QString& text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    static QMessageBox::StandardButton show(QWidget* parent, const Request& request);
    // An information box whose text the user can select and copy (an address to write down):
    // `selected`, the part of the text the box is for, comes selected, so Ctrl+C copies it.
    static void showSelectable(QWidget* parent, const QString& caption, const QString& text,
                               const QString& selected);

    // The application's standard error box: the text with a full stop appended when its last
    // character's code is above that of the full stop; caption: the application title.
    static void showStandardError(const QString& text);
    static QString standardErrorText(const QString& text);

    static void setHook(Hook hook);
    static void clearHook() { setHook({}); }
};

}  // namespace vexo::ui
