// The program's message box as the user sees it: its caption is not cut, an address in its text
// stays on one line, and it speaks in the program's font whatever window asked.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include "ui/MessageBox.h"

using namespace vexo;

namespace {

// The parent widget has a tiny 6-point font; the box it opens must still use the application's
// font.
TEST(MessageBox, CaptionWholeAddressUnbrokenFontTheProgramsOwn) {
    QWidget small;
    QFont tiny(QStringLiteral("MS Sans Serif"));
    tiny.setPointSize(6);
    small.setFont(tiny);
    const QString address = QStringLiteral("support-team@vexo-auto.example");
    const QString caption = QStringLiteral("Доступно обновление приложения");
    struct Seen {
        bool shown = false;
        int width = 0;
        QString label;
        Qt::TextFormat format = Qt::AutoText;
        QFont font;
    } seen;
    // The zero-delay timer fires inside the modal box's own event loop. It records what the box
    // shows and accepts it, so show() returns. If no box is active, seen.shown stays false and the
    // test fails.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.shown = true;
        seen.width = box->width();
        // qt_msgbox_label is the object name Qt gives the text label inside a QMessageBox.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        seen.label = label ? label->text() : QString();
        seen.format = label ? label->textFormat() : Qt::AutoText;
        seen.font = box->font();
        box->accept();
    });
    ui::MessageBox::show(&small,
                         ui::MessageBox::Request{QMessageBox::Warning,
                                                 caption,
                                                 QStringLiteral("Ошибка <b>при</b> загрузке\n"
                                                                "Просим сообщить об ошибке ") +
                                                     address,
                                                 QMessageBox::Ok,
                                                 false,
                                                 {},
                                                 address});
    ASSERT_TRUE(seen.shown);
    // The box is wide enough for its whole caption in the application font.
    EXPECT_GT(seen.width, QFontMetrics(QApplication::font()).horizontalAdvance(caption));
    EXPECT_EQ(seen.format, Qt::RichText);
    // The address passed in the request is wrapped in a no-wrap span, which is why the label must
    // be rich text.
    EXPECT_TRUE(seen.label.contains(QStringLiteral("<span style=\"white-space: nowrap\">") +
                                    address + QStringLiteral("</span>")))
        << seen.label.toStdString();
    // The text's own markup is still text.
    EXPECT_TRUE(seen.label.contains(QStringLiteral("&lt;b&gt;при&lt;/b&gt; загрузке<br>")));
    // The box's font is the application's font, not the parent's.
    EXPECT_EQ(seen.font, QApplication::font());
}

}  // namespace
