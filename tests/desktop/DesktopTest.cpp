// What the window system gets: the captions it shows, which window is on top, what is painted.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "MainWindowFixture.h"
#include "app/SplashWindow.h"
#include "app/Startup.h"
#include "ui/MessageBox.h"

using namespace vexo;
using namespace vexo::test;

namespace {

// Waits at most ten seconds for the program to end, then returns whatever it had written to
// standard output by then, decoded as UTF-8.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The caption the window manager shows for a window: its _NET_WM_NAME.
QString captionOf(const QWidget* w) {
    const QString out =
        run(QStringLiteral("xprop"),
            {QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("_NET_WM_NAME")});
    // xprop prints the value in double quotes after the property's name and type. Taking the first
    // and last quote keeps any quotes inside the caption, and output without such a pair is
    // returned as it is.
    const qsizetype first = out.indexOf(QLatin1Char('"'));
    const qsizetype last = out.lastIndexOf(QLatin1Char('"'));
    return first >= 0 && last > first ? out.mid(first + 1, last - first - 1) : out;
}

// The client windows from bottom to top, as the window manager stacks them.
QList<WId> stacking() {
    const QString out = run(QStringLiteral("xprop"),
                            {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QList<WId> ids;
    // The ids come after the '#' as comma-separated hex numbers. Parts that do not parse are
    // skipped, so output without a '#' gives an empty list.
    for (const QString& part : out.section(QLatin1Char('#'), 1).split(QLatin1Char(','))) {
        bool ok = false;
        const WId id = part.trimmed().toULongLong(&ok, 16);
        if (ok)
            ids << id;
    }
    return ids;
}

// Runs `check` on the modal box the next call opens, once the window system shows it.
void whenBoxShows(std::function<void(QMessageBox*)> check) {
    // The 200 ms delay lets the caller's modal box start its own event loop. The timer fires
    // inside that loop, so the box is the active modal widget. Closing it with Cancel hands
    // control back to the caller.
    QTimer::singleShot(200, [check] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        check(box);
        box->done(QMessageBox::Cancel);
    });
}

// Reads two boxes through the window system. A question box keeps the caption it was given and
// gets translated Yes/No buttons. The standard error box shows the program's title instead.
TEST(Desktop, CaptionsReadExactlyAsDesignedAndStandardButtonsAreRussian) {
    QString boxCaption;
    QStringList buttons;
    whenBoxShows([&](QMessageBox* box) {
        boxCaption = captionOf(box);
        // Mnemonic ampersands are stripped so the texts compare as displayed. Sorting below makes
        // the check independent of the platform's button order.
        for (QAbstractButton* b : box->buttons())
            buttons << b->text().remove(QLatin1Char('&'));
    });
    ui::MessageBox::show(nullptr, QMessageBox::Question, QStringLiteral("База данных обновлена"),
                         QStringLiteral("Показать список новых продуктов?"),
                         QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(boxCaption, QStringLiteral("База данных обновлена"));
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({QStringLiteral("Да"), QStringLiteral("Нет")}));

    whenBoxShows([&](QMessageBox* box) { boxCaption = captionOf(box); });
    ui::MessageBox::showStandardError(QStringLiteral("Ошибка базы данных"));
    EXPECT_EQ(boxCaption, QStringLiteral("Каталог VEXO"));
}

class DesktopWindowTest : public MainWindowTest {};

TEST_F(DesktopWindowTest, MainWindowCaptionIsTheTitleAloneAndItCannotBeMaximised) {
    openWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(captionOf(window.get()), QStringLiteral("Каталог VEXO"));
    // What the window manager offers: minimise and close, no maximise box.
    const QString actions =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                      QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    // Matching "MAXIMIZE" as a substring covers both the horizontal and the vertical maximise
    // actions.
    EXPECT_TRUE(actions.contains(QStringLiteral("_NET_WM_ACTION_MINIMIZE")))
        << actions.toStdString();
    EXPECT_TRUE(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")));
    EXPECT_FALSE(actions.contains(QStringLiteral("MAXIMIZE"))) << actions.toStdString();
}

// With no catalogue in the directory the session fails to open. The error box must appear after
// the splash is hidden and end up as the topmost window.
TEST(Desktop, StartupErrorBoxIsOnTopAndTheSplashGone) {
    TempDir empty;  // no catalogue in it
    app::SplashWindow splash;
    app::setSplash(&splash);
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    bool seen = false;
    bool splashVisible = true;
    WId top = 0;
    WId boxId = 0;
    QString caption;
    whenBoxShows([&](QMessageBox* box) {
        seen = true;
        splashVisible = splash.isVisible();
        boxId = box->winId();
        caption = captionOf(box);
        // The window manager may take a moment to restack.
        for (int i = 0; i < 50 && (top = stacking().value(stacking().size() - 1)) != boxId; ++i)
            QTest::qWait(20);
    });
    EXPECT_EQ(app::openSession(empty.path()), nullptr);
    ASSERT_TRUE(seen);
    EXPECT_FALSE(splashVisible);
    EXPECT_EQ(top, boxId) << "the box is not the topmost window";
    EXPECT_EQ(caption, QStringLiteral("Каталог VEXO"));
    // The splash is a local, so it is unregistered before it goes out of scope.
    app::setSplash(nullptr);
}

TEST(Desktop, SplashIsPaintedDuringThePause) {
    app::SplashWindow splash;
    splash.show();
    QImage onScreen;
    // Grabbing 1 s into the 1.5 s pause shows what the screen holds while the pause is still
    // running.
    QTimer::singleShot(1000, [&] {
        const QRect r = splash.geometry();
        onScreen = splash.screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    });
    app::splashPause(1500);
    const QImage drawn = splash.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(onScreen.isNull());
    ASSERT_EQ(onScreen.size(), drawn.size());
    const QImage screen = onScreen.convertToFormat(QImage::Format_RGB32);
    // Most of the splash on the screen is the splash's own picture, not the black of a window
    // nobody painted.
    int same = 0, samples = 0;
    // Samples every tenth pixel starting at 5,5. A pixel matches when its red, green and blue
    // differences sum below 24, so 8 apiece does not match. With 1000 samples, at least 901 must
    // match.
    for (int y = 5; y < drawn.height(); y += 10) {
        for (int x = 5; x < drawn.width(); x += 10, ++samples) {
            const QColor a = drawn.pixelColor(x, y);
            const QColor b = screen.pixelColor(x, y);
            if (qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) <
                24)
                ++same;
        }
    }
    EXPECT_GT(same, samples * 9 / 10);
}

}  // namespace
