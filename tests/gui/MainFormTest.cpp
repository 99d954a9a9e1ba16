/*
 * Tests of the main window and its startup pieces: menu layout and page switching, links handed to
 * the shell, closing for an installer, startup failures reported in message boxes, the splash
 * version, the full stop rule for error texts and single-instance hand-over. Message boxes and
 * shell opens go through hooks, so the tests see what would be shown or opened without any modal
 * box waiting. Fixture tests build a form over a fresh catalogue in a temporary folder, with
 * XDG_DATA_HOME pointed inside that folder.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include "TestSupport.h"
#include "app/MainForm.h"
#include "app/SingleInstance.h"
#include "app/SplashForm.h"
#include "app/Startup.h"
#include "core/MainWindowEvents.h"
#include "core/Paths.h"
#include "ui/MessageBox.h"
#include "ui/Shell.h"

using namespace vexo;
using vexo::app::TMainForm;
using vexo::ui::MessageBox;

namespace {

// Answers every box at once and remembers what was asked.
struct BoxRecorder {
    // The hook is set in the constructor and removed in the destructor, so a recorder scoped to
    // one loop pass sees only that pass's boxes; answering Ok at once keeps startup from blocking.
    BoxRecorder() {
        MessageBox::setHook([this](const MessageBox::Request& r) {
            boxes.push_back(r);
            return QMessageBox::Ok;
        });
    }
    // The hook captures this, so it must be cleared before the recorder is gone, or a later box
    // would write into a destroyed vector.
    ~BoxRecorder() { MessageBox::clearHook(); }
    std::vector<MessageBox::Request> boxes;
};

class MainFormTest : public ::testing::Test {
protected:
    // The catalogue is made in the folder that make() gives the form as its program folder, and
    // user data is redirected into the same temporary tree.
    void SetUp() override {
        QApplication::setApplicationDisplayName(QStringLiteral("Каталог VEXO"));
        qputenv("XDG_DATA_HOME", dir.file(QStringLiteral("home")).toUtf8());
        test::makeCatalogue(dir.file(QStringLiteral("vexo.db")));
    }
    std::unique_ptr<TMainForm> make(bool writable) {
        TMainForm::Options o;
        o.programDir = dir.path();
        o.programDirWritable = writable;
        return std::make_unique<TMainForm>(o);
    }
    test::TempDir dir;
};

// The visible buttons tile the panel from left to right in equal widths: five buttons at 180 or
// four at 225, 900 in both cases. Button k sits at x = width × k, so the third of four starts at
// 450.
TEST_F(MainFormTest, MenuButtonsShareThePanelWidth) {
    for (bool writable : {true, false}) {
        auto form = make(writable);
        form->show();
        const int expected = writable ? 180 : 225;
        QList<QPushButton*> visible;
        for (auto* b : form->MainMenuPanel->findChildren<QPushButton*>())
            if (b->isVisible())
                visible.append(b);
        ASSERT_EQ(visible.size(), writable ? 5 : 4);
        for (int k = 0; k < visible.size(); ++k) {
            EXPECT_EQ(visible[k]->width(), expected);
            EXPECT_EQ(visible[k]->x(), expected * k);
        }
        EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("MenuButtonUpdate"))->isVisible(),
                  writable);
        // A program folder that cannot be written also opens the catalogue connection read-only.
        EXPECT_EQ(form->Conn.readOnly(), !writable);
    }
}

TEST_F(MainFormTest, StartsOnSearchPageAndMenuSwitchesPages) {
    auto form = make(true);
    form->show();
    auto* pages = form->findChild<QStackedWidget*>(QStringLiteral("MainPageControl"));
    auto* tabs = form->findChild<QTabWidget*>(QStringLiteral("SearchPageControl"));
    ASSERT_TRUE(pages && tabs);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("PageSearch"));
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Поиск по применению"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Поиск по артикулу VEXO"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Поиск по кроссам"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Каталог VEXO"));
    auto* search = form->findChild<QPushButton*>(QStringLiteral("MenuButtonSearch"));
    auto* prod = form->findChild<QPushButton*>(QStringLiteral("MenuButtonProd"));
    // A menu click switches the page and leaves only the clicked button checked.
    QTest::mouseClick(prod, Qt::LeftButton);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("PageAboutProd"));
    EXPECT_TRUE(prod->isChecked());
    EXPECT_FALSE(search->isChecked());
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("PageSearch"));
    EXPECT_TRUE(search->isChecked());
    // After construction, the newest log entry is the constructor's start record.
    EXPECT_EQ(form->Log().entries().back().title, QStringLiteral("TMainForm::TMainForm"));
    EXPECT_EQ(form->Log().entries().back().description, QStringLiteral("Started"));
}

TEST_F(MainFormTest, FeedbackAndWebLinksGoToTheShell) {
    QStringList opened;
    // The hook records targets instead of opening them and reports success. It is reset before the
    // asserts, so an early return from a failing ASSERT leaves no hook behind.
    ui::setShellOpenHook([&](const QString& t) {
        opened << t;
        return true;
    });
    auto form = make(true);
    QTest::mouseClick(form->MenuButtonFeedback, Qt::LeftButton);
    QTest::mouseClick(form->MenuButtonWeb, Qt::LeftButton);
    ui::setShellOpenHook({});
    ASSERT_EQ(opened.size(), 2);
    // The feedback link is built as mailto:, then the address, then a subject of the display name.
    EXPECT_EQ(opened[0], QStringLiteral("mailto:") + form->Dist.feedbackEmail +
                             QStringLiteral("?subject=Каталог VEXO"));
    EXPECT_EQ(opened[1], form->Dist.webSite);
    EXPECT_EQ(form->MenuButtonWeb->text(), form->Dist.webSiteCaption());
}

TEST_F(MainFormTest, CloseForInstallerClosesUpdateWindowThenMain) {
    auto form = make(true);
    form->show();
    // The window deletes itself when closed, so the destroyed spy counting one shows that the form
    // closed it.
    auto* updateWindow = new QWidget;
    updateWindow->setAttribute(Qt::WA_DeleteOnClose);
    updateWindow->show();
    QSignalSpy destroyed(updateWindow, &QObject::destroyed);
    form->setUpdateWindow(updateWindow);
    form->UpdateWindowOpen = true;
    // The event is posted, so processEvents delivers it. sendPostedEvents with DeferredDelete then
    // performs the deleteLater deletions that processEvents leaves pending.
    QCoreApplication::postEvent(form.get(), new QEvent(WM_CLOSE_FOR_INSTALLER));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(destroyed.count(), 1);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormTest, StartupFailuresShowTheirBoxes) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> prepare;
        const char* caption;
        const char* text;
    };
    // Only the last case, a folder in the file's place, gets the plain caption and the reinstall
    // text. Every case expects exactly one critical box and no form.
    const Case cases[] = {
        {"missing file", [](const QString& f) { QFile::remove(f); }, "Каталог VEXO",
         "Ошибка инициализации базы данных."},
        {"not a database", [](const QString& f) { test::writeFile(f, QByteArray(4096, 'z')); },
         "Каталог VEXO", "Ошибка базы данных."},
        {"cannot be opened at all",
         [](const QString& f) {
             QFile::remove(f);
             QDir().mkpath(f);
         },
         "Ошибка", "Ошибка базы данных. Пожалуйста переустановите программу."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir d;
        test::makeCatalogue(d.file(QStringLiteral("vexo.db")));
        c.prepare(d.file(QStringLiteral("vexo.db")));
        // The recorder is made inside the loop so that each case counts only its own boxes.
        BoxRecorder rec;
        auto form = app::CreateMainForm(d.path());
        EXPECT_EQ(form, nullptr);
        ASSERT_EQ(rec.boxes.size(), 1u);
        EXPECT_EQ(rec.boxes[0].caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(rec.boxes[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(rec.boxes[0].icon, QMessageBox::Critical);
    }
}

// A full stop is added unless the text already ends in '.' or '!'. A '?' still gets one, so
// "what?" becomes "what?.", and empty text stays empty.
TEST(StandardError, FullStopRule) {
    EXPECT_EQ(MessageBox::standardErrorText(QStringLiteral("Ошибка")), QStringLiteral("Ошибка."));
    EXPECT_EQ(MessageBox::standardErrorText(QStringLiteral("done.")), QStringLiteral("done."));
    EXPECT_EQ(MessageBox::standardErrorText(QStringLiteral("what?")), QStringLiteral("what?."));
    EXPECT_EQ(MessageBox::standardErrorText(QStringLiteral("x!")), QStringLiteral("x!"));
    EXPECT_EQ(MessageBox::standardErrorText(QString()), QString());
}

TEST(Splash, ShowsVersionOrStaysEmpty) {
    app::TSplashForm withVersion;
    withVersion.show();
    EXPECT_EQ(withVersion.VersionLabel->text(), QStringLiteral(VEXO_VERSION));
    // An empty version override makes the second splash show no version. It is cleared as soon as
    // that splash is built; the window size stays 500 by 380 either way.
    const QString none;
    setFileVersionOverride(&none);
    app::TSplashForm without;
    without.show();
    setFileVersionOverride(nullptr);
    EXPECT_TRUE(without.VersionLabel->text().isEmpty());
    EXPECT_EQ(without.size(), QSize(500, 380));
}

TEST(SingleInstance, SecondStartHandsOverToTheFirst) {
    // Putting the process id in the key keeps separate test runs from meeting each other's
    // servers.
    const QString key = QStringLiteral("VEXOTEST-%1").arg(QCoreApplication::applicationPid());
    app::SingleInstance first(key);
    // Before listen() nobody answers on the key, so the hand-over fails and this instance becomes
    // the first.
    ASSERT_FALSE(first.handOverToRunning());
    ASSERT_TRUE(first.listen());
    QSignalSpy activated(&first, &app::SingleInstance::activationRequested);
    // The second instance runs its hand-over while the first serves its event loop.
    bool handedOver = false;
    // The hand-over blocks, so it runs on another thread while activated.wait() spins the event
    // loop that lets the first instance answer.
    std::thread second([&] {
        app::SingleInstance other(key);
        handedOver = other.handOverToRunning();
    });
    EXPECT_TRUE(activated.wait(5000));
    second.join();
    EXPECT_TRUE(handedOver);
    // For this path, the part of the key before the first '-' is the last path element in upper
    // case.
    EXPECT_EQ(app::SingleInstance::keyFor(QStringLiteral("/opt/vexo/VexoCatalog"))
                  .section(QLatin1Char('-'), 0, 0),
              QStringLiteral("VEXOCATALOG"));
}

TEST_F(MainFormTest, ActivationRestoresAMinimisedWindow) {
    auto form = make(true);
    form->show();
    form->showMinimized();
    // BringToFront has to restore a minimised window, not just raise it.
    form->BringToFront();
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());
}

}  // namespace
