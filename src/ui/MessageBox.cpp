#include "ui/MessageBox.h"

#include <QApplication>
#include <QGridLayout>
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
    QMessageBox box(parent);
    // The program's own font, whatever window asked (the update window's is a small one).
    box.setFont(QApplication::font());
    box.setIcon(r.icon);
    box.setWindowTitle(r.caption);
    const qsizetype whole = r.whole.isEmpty() ? -1 : r.text.indexOf(r.whole);
    if (whole < 0) {
        // Texts carry what the server and the catalogue said: shown as they are, never as markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(r.text);
    } else {
        // The same text, escaped, with the part kept on one line.
        auto escaped = [](const QString& t) {
            return t.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        };
        box.setTextFormat(Qt::RichText);
        box.setText(escaped(r.text.left(whole)) +
                    QStringLiteral("<span style=\"white-space: nowrap\">") + escaped(r.whole) +
                    QStringLiteral("</span>") + escaped(r.text.mid(whole + r.whole.size())));
    }
    box.setStandardButtons(r.buttons);
    // Wide enough for its caption, which a window manager would otherwise cut.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int captionWidth =
            QFontMetrics(QApplication::font("QWorkspaceTitleBar")).horizontalAdvance(r.caption) +
            160;  // the frame's icon and buttons
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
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
    return run(parent, Request{icon, caption, text, buttons, false, {}, {}});
}

QMessageBox::StandardButton MessageBox::show(QWidget* parent, const Request& request) {
    return run(parent, request);
}

void MessageBox::showSelectable(QWidget* parent, const QString& caption, const QString& text,
                                const QString& selected) {
    run(parent,
        Request{QMessageBox::Information, caption, text, QMessageBox::Ok, true, selected, {}});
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
