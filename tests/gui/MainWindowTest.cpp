// The main window's frame: start-up and its failures, the menu, the splash window and the
// single-instance guard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <thread>

#include "DesignNames.h"
#include "MainWindowFixture.h"
#include "app/SingleInstance.h"
#include "app/SplashWindow.h"
#include "app/Startup.h"
#include "core/DebugLog.h"
#include "core/Paths.h"
#include "db/Conn.h"
#include "ui/Shell.h"

using namespace vexo;
using namespace vexo::test;
using namespace vexo::test::names;

namespace {

class FrameTest : public MainWindowTest {};

TEST_F(FrameTest, MenuButtonsShareThePanelWidth) {
    // Each pass opens a fresh window, writable first and then read-only, and ends by destroying
    // the window and removing the catalogue file, so the second pass does not see the first one's
    // window or file.
    for (bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "writable" : "read-only");
        openWindow({}, writable);
        // Both widths fill one 900-pixel row: five buttons of 180 when the update button shows,
        // four of 225 when it is hidden.
        const int expected = writable ? 180 : 225;
        QList<QPushButton*> visible;
        for (auto* b : find(kMenuPanel)->findChildren<QPushButton*>())
            if (b->isVisible())
                visible.append(b);
        ASSERT_EQ(visible.size(), writable ? 5 : 4);
        for (int k = 0; k < visible.size(); ++k) {
            EXPECT_EQ(visible[k]->width(), expected);
            // The buttons sit edge to edge, each starting where the one before ends: in the
            // read-only pass the third button (k = 2) starts at x = 450.
            EXPECT_EQ(visible[k]->x(), expected * k);
        }
        EXPECT_EQ(find(kMenuUpdateButton)->isVisible(), writable);
        // The write flag passed to openWindow must reach the connection as its read-only state.
        EXPECT_EQ(session->database().connection().readOnly(), !writable);
        // The window goes before its catalogue file is removed.
        window.reset();
        QFile::remove(catalogueFile());
    }
}

TEST_F(FrameTest, StartsOnSearchPageAndMenuSwitchesPages) {
    openWindow();
    auto* tabs = find<QTabWidget>(kSearchTabs);
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kSearchPage));
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Поиск по применению"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Поиск по артикулу VEXO"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Поиск по кроссам"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Каталог VEXO"));
    auto* search = find<QPushButton>(kMenuSearchButton);
    auto* prod = find<QPushButton>(kMenuProductLinesButton);
    click(prod);
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kProductLinesPage));
    EXPECT_TRUE(prod->isChecked());
    EXPECT_FALSE(search->isChecked());
    click(search);
    EXPECT_EQ(current(kMainPages), QString::fromLatin1(kSearchPage));
    EXPECT_TRUE(search->isChecked());
    const auto entries = session->log().entries();
    ASSERT_FALSE(entries.isEmpty());
    // The first log entry is the window's start; the location entries come after it.
    EXPECT_EQ(entries.front().title, QStringLiteral("TMainForm::TMainForm"));
    EXPECT_EQ(entries.front().description, QStringLiteral("Started"));
    // Where each file was found follows.
    QStringList found;
    // Only the part of each location entry before its first '=' is compared, and the order counts:
    // a location added, dropped or moved changes the expected list.
    for (const auto& e : entries)
        if (e.title == QLatin1String("TMainForm::Locations"))
            found << e.description.section(QLatin1Char('='), 0, 0);
    EXPECT_EQ(found, QStringList({QStringLiteral("Layout"), QStringLiteral("Program"),
                                  QStringLiteral("Catalogue"), QStringLiteral("Settings"),
                                  QStringLiteral("Distribution"), QStringLiteral("Data"),
                                  QStringLiteral("Downloads")}));
}

TEST_F(FrameTest, FeedbackAndWebLinksGoToTheShell) {
    QStringList opened;
    // The hook takes the place of the shell's opening of an address; it records each target and
    // reports success, so no message box is shown.
    ui::setShellOpenHook([&](const QString& t) {
        opened << t;
        return true;
    });
    openWindow();
    click(find(kMenuFeedbackButton));
    click(find(kMenuWebButton));
    // The hook is cleared before any ASSERT can leave the test early, so later tests do not
    // inherit it.
    ui::setShellOpenHook({});
    const settings::Distribution& dist = session->distribution();
    ASSERT_EQ(opened.size(), 2);
    // The feedback link opens a mailto address with the program's name as its subject.
    EXPECT_EQ(opened[0], QStringLiteral("mailto:") + dist.feedbackEmail +
                             QStringLiteral("?subject=Каталог VEXO"));
    EXPECT_EQ(opened[1], dist.webSite);
    EXPECT_EQ(find<QPushButton>(kMenuWebButton)->text(), dist.webSiteCaption());
}

TEST_F(FrameTest, LinksThatCannotOpenShowTheAddress) {
    // With every open reported as failed, each link shows a box instead; the recorder keeps the
    // boxes in the order they appeared.
    ui::setShellOpenHook([](const QString&) { return false; });
    openWindow();
    BoxRecorder rec;
    click(find(kMenuFeedbackButton));
    click(find(kMenuWebButton));
    ui::setShellOpenHook({});
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_TRUE(rec.boxes[0].text.contains(session->distribution().feedbackEmail));
    EXPECT_TRUE(rec.boxes[1].text.contains(session->distribution().webSite));
    for (const auto& box : rec.boxes) {
        // The address in the box must be selectable so the user can copy it.
        EXPECT_TRUE(box.selectable);
        EXPECT_EQ(box.caption, QStringLiteral("Каталог VEXO"));
    }
}

// The box is there to give the address: it comes selected, and Ctrl+C copies just it.
TEST_F(FrameTest, TheAddressInTheBoxCanBeCopied) {
    ui::setShellOpenHook([](const QString&) { return false; });
    openWindow();
    QString copied;
    // The box is modal, so click() below does not return until it closes. The timer fires inside
    // the box's event loop, copies with Ctrl+C from the focused widget, and presses Return to
    // close the box. An ASSERT failure here only leaves the lambda.
    QTimer::singleShot(100, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
        copied = QGuiApplication::clipboard()->text();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    click(find(kMenuFeedbackButton));
    ui::setShellOpenHook({});
    EXPECT_EQ(copied, session->distribution().feedbackEmail);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // Enter still closes the box
}

TEST_F(FrameTest, ActivationRestoresAMinimisedWindow) {
    openWindow();
    // bringToFront on a minimised window must restore and show it.
    window->showMinimized();
    window->bringToFront();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
}

// Each case damages a freshly made catalogue in its own way. openSession must then return null and
// show exactly one critical box with the case's caption and text.
TEST(Startup, FailuresShowTheirBoxes) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> prepare;
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
        {"missing file", [](const QString& f) { QFile::remove(f); }, "Каталог VEXO",
         "Ошибка инициализации базы данных."},
        {"not a database", [](const QString& f) { writeFile(f, QByteArray(4096, 'z')); },
         "Каталог VEXO", "Ошибка базы данных."},
        {"cannot be opened at all",
         [](const QString& f) {
             // A directory in the file's place means the path cannot be opened as a file at all.
             QFile::remove(f);
             QDir().mkpath(f);
         },
         "Ошибка", "Ошибка базы данных. Пожалуйста переустановите программу."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own temporary directory, so no case sees another's damaged file.
        TempDir d;
        makeCatalogue(d.file(QStringLiteral("vexo.db")));
        c.prepare(d.file(QStringLiteral("vexo.db")));
        BoxRecorder rec;
        auto opened = app::openSession(d.path());
        EXPECT_EQ(opened, nullptr);
        ASSERT_EQ(rec.boxes.size(), 1u);
        EXPECT_EQ(rec.boxes[0].caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(rec.boxes[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(rec.boxes[0].icon, QMessageBox::Critical);
    }
}

// Each asked family must resolve to itself or to its listed metric-compatible face; Tahoma has no
// alternative. A failure prints the family actually found.
TEST(DesignFonts, ResolveToMetricCompatibleFaces) {
    struct Case {
        const char* asked;
        QStringList found;
    };
    for (const Case& c :
         {Case{"Arial", {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}},
          Case{"Courier New", {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")}},
          Case{"Tahoma", {QStringLiteral("Tahoma")}}}) {
        EXPECT_TRUE(c.found.contains(QFontInfo(QFont(QString::fromLatin1(c.asked))).family()))
            << c.asked << " -> "
            << QFontInfo(QFont(QString::fromLatin1(c.asked))).family().toStdString();
    }
}

// A full stop is added unless the text already ends with '.' or '!'. A question mark still gets
// one, and an empty text stays empty.
TEST(StandardError, FullStopRule) {
    using ui::MessageBox;
    EXPECT_EQ(MessageBox::standardErrorText(QStringLiteral("Ошибка")), QStringLiteral("Ошибка."));
    EXPECT_EQ(MessageBox::standardErrorText(QStringLiteral("done.")), QStringLiteral("done."));
    EXPECT_EQ(MessageBox::standardErrorText(QStringLiteral("what?")), QStringLiteral("what?."));
    EXPECT_EQ(MessageBox::standardErrorText(QStringLiteral("x!")), QStringLiteral("x!"));
    EXPECT_EQ(MessageBox::standardErrorText(QString()), QString());
}

TEST(Splash, ShowsVersionOrStaysEmpty) {
    app::SplashWindow withVersion;
    withVersion.show();
    EXPECT_EQ(child<QLabel>(&withVersion, kSplashVersionLabel)->text(),
              QStringLiteral(VEXO_VERSION));
    const QString none;
    // The override makes the splash read an empty version. It is cleared before the checks so a
    // failing check does not leave it set for later windows.
    setFileVersionOverride(&none);
    app::SplashWindow without;
    without.show();
    setFileVersionOverride(nullptr);
    EXPECT_TRUE(child<QLabel>(&without, kSplashVersionLabel)->text().isEmpty());
    // The splash keeps its 500 by 380 size even with no version shown.
    EXPECT_EQ(without.size(), QSize(500, 380));
}

TEST(SingleInstance, SecondStartHandsOverToTheFirst) {
    // The key includes the process id, so separate test runs do not meet each other's instance.
    const QString key = QStringLiteral("VEXOTEST-%1").arg(QCoreApplication::applicationPid());
    app::SingleInstance first(key);
    // With nothing yet listening on the key, hand-over fails; listen then makes this object the
    // running instance.
    ASSERT_FALSE(first.handOverToRunning());
    ASSERT_TRUE(first.listen());
    QSignalSpy activated(&first, &app::SingleInstance::activationRequested);
    // The second instance runs its hand-over while the first serves its event loop.
    bool handedOver = false;
    // The hand-over runs on another thread because the first instance answers through the main
    // thread's event loop, which activated.wait keeps running.
    std::thread second([&] {
        app::SingleInstance other(key);
        handedOver = other.handOverToRunning();
    });
    EXPECT_TRUE(activated.wait(5000));
    second.join();
    EXPECT_TRUE(handedOver);
    // The part of keyFor's result before the first '-' is the executable's name in capitals.
    EXPECT_EQ(app::SingleInstance::keyFor(QStringLiteral("/opt/vexo/VexoCatalog"))
                  .section(QLatin1Char('-'), 0, 0),
              QStringLiteral("VEXOCATALOG"));
}

}  // namespace
