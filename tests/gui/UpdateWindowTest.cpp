/*
 * Tests of the update window, run against a fixture catalogue and either a server address where
 * nothing listens or a scripted update server in the same process. SetUp builds and opens the
 * local catalogue and an update environment aimed at the dead address. useServer switches the
 * transport to the scripted server, which publishes the fixture plus one new product.
 * packagesCurrent records the server's package hashes locally. Questions are answered through the
 * message-box hook, the dialog driver, or a timer clicking real boxes. Each run is waited for by
 * pumping events until the window reports it finished or has closed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <mutex>

#include "CatalogueFixture.h"
#include "DesignNames.h"
#include "GuiSupport.h"
#include "TestSupport.h"
#include "UpdateEnvironmentFixture.h"
#include "UpdateSite.h"
#include "core/DebugLog.h"
#include "db/CatalogueDatabase.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "db/SqlError.h"
#include "settings/ui/ProxyDialogs.h"
#include "ui/MessageBox.h"
#include "ui/RichText.h"
#include "update/UpdateService.h"
#include "update/UpdateWorker.h"
#include "update/ui/UpdateWindow.h"

using namespace vexo;
using namespace vexo::update;
using namespace vexo::test::names;

namespace {

// A control of the update window, found by its design name.
template <class T>
T* control(QWidget& window, const char* name) {
    // A thin wrapper so each check names only the window and the design name; the lookup itself is
    // test::child's.
    return test::child<T>(&window, name);
}

// The version stamp the scripted server publishes its catalogue under; the tests compare nothing
// against it.
const qint64 kVerTs = 1718000000;

// Returns an empty array when the file cannot be opened, so a missing file and an empty one
// compare equal; callers use it only to show a file was left unchanged.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class UpdateWindowTest : public ::testing::Test {
protected:
    // The fixture catalogue is written first, so configure and open find an existing, populated
    // file at the path the environment is built on.
    void SetUp() override {
        test::makeFixtureCatalogue(dir.file(QStringLiteral("vexo.db")));
        database.configure(dir.file(QStringLiteral("vexo.db")), false, {});
        database.open();
        // Nothing listens at the server's address.
        env = test::updateEnvironment(database, log, dir.path(),
                                      QStringLiteral("http://127.0.0.1:1/ctlg/"));
    }
    // Both hooks are installed through static calls, so clearing them here keeps one test's
    // answers from answering the next test's boxes and dialogs.
    void TearDown() override {
        ui::MessageBox::clearHook();
        settings::setDialogDriverForTesting({});
    }
    // The update server in the process, with the fixture catalogue plus one new product.
    void useServer() {
        // The server's catalogue is a second fixture file with product 507 added. It differs from
        // the local one, so the run has a database update to offer.
        const QString serverDb = serverDir.file(QStringLiteral("server.db"));
        test::makeFixtureCatalogue(serverDb);
        db::Conn c;
        c.setDatabase(serverDb);
        c.connect();
        c.execute(
            QStringLiteral("insert into products values (507, 'VX-700', '', '', 'Новый', "
                           "NULL, NULL, NULL, NULL);"
                           "insert into prod_conf_group values (9, 507, 20, 1001, '');"));
        // Committed before disconnecting, so the file handed to publish already holds the new
        // rows.
        c.commit();
        c.disconnect();
        // A second call can replace this check, as the test answering the program question does
        // with a version string.
        server->putApplicationCheck();
        server->publish(serverDb, kVerTs);
        // The lambda keeps its own copy of the shared pointer, so the server outlives the
        // fixture's member for as long as the environment holds the transport.
        env.transport = [s = server] { return s->transport(); };
    }
    // Local records of the server's packages: nothing to download.
    void packagesCurrent() {
        // Two rows, one carrying the server's catalogue hash and one its media hash, written on
        // the window's own connection and committed so the run sees them.
        db::Conn& c = database.connection();
        c.execute(QStringLiteral("insert into updates (entry_date, hash, type_id, ver_ts, checked) "
                                 "values ('2020-01-01', '%1', 1, 1, 1), ('2020-01-01', '%2', 3, "
                                 "1, NULL)")
                      .arg(QString::fromLatin1(server->catalogueHash()),
                           QString::fromLatin1(server->mediaHash())));
        c.commit();
    }
    // Returns -1 when the query yields no row, which no real count can be, so a failed count never
    // passes for an empty table.
    int rowCount(const QString& table) {
        db::Query q(database.connection(), QStringLiteral("select count(*) from ") + table);
        return q.next() ? q.integer(0) : -1;
    }
    // Pumps events for up to 20 seconds; false on timeout, so callers assert and stop rather than
    // check a window whose run is still going.
    static bool finished(const UpdateWindow& w) {
        return QTest::qWaitFor([&] { return w.runFinished(); }, 20000);
    }

    test::TempDir dir;
    test::TempDir serverDir;
    db::CatalogueDatabase database;
    DebugLog log;
    UpdateEnvironment env;
    // Made afresh for each test, because the fixture object is rebuilt per test.
    std::shared_ptr<itest::ScriptedServer> server = std::make_shared<itest::ScriptedServer>();
    // The application's, in the program: the session owns it.
    UpdateService service;
};

TEST_F(UpdateWindowTest, WhatTheWorkerReportsDrivesTheControls) {
    UpdateWindow form(nullptr, env, service);
    UpdateWorker* w = form.worker();
    // Processes pending events so deliveries queued by the emits below reach the controls before
    // they are checked.
    auto deliver = [] { QCoreApplication::processEvents(); };
    // Shown twice in a row, yet the animation counts one restart.
    emit w->waitingShown();
    emit w->waitingShown();
    deliver();
    EXPECT_EQ(control<WaitingAnimation>(form, kUpdateWaitingBar)->restarts(), 1);
    EXPECT_FALSE(control<QWidget>(form, kUpdateWaitingPanel)->isHidden());
    // A position after a range hides the waiting panel and fills the bar to that position.
    emit w->progressRangeChanged(2097152);
    emit w->progressChanged(1000);
    deliver();
    EXPECT_TRUE(control<QWidget>(form, kUpdateWaitingPanel)->isHidden());
    EXPECT_EQ(control<QProgressBar>(form, kUpdateProgressBar)->maximum(), 2097152);
    EXPECT_EQ(control<QProgressBar>(form, kUpdateProgressBar)->value(), 1000);
    // Each line ends with a break: "a" then "b" give "a<br>b<br>".
    emit w->infoLineAppended(QStringLiteral("a"));
    emit w->infoLineAppended(QStringLiteral("b"));
    emit w->statusChanged(QStringLiteral("Проверка"));
    emit w->buttonCaptionChanged(QStringLiteral("Прервать"));
    deliver();
    EXPECT_EQ(control<ui::RichTextLabel>(form, kUpdateReport)->text(),
              QStringLiteral("a<br>b<br>"));
    EXPECT_EQ(control<QLabel>(form, kUpdateStatusLabel)->text(), QStringLiteral("Проверка"));
    EXPECT_EQ(control<QPushButton>(form, kUpdateButton)->text(), QStringLiteral("Прервать"));
    // A range of 0 is an empty, still bar (Qt animates a bar whose maximum is 0), and positions
    // do not fill it.
    emit w->progressRangeChanged(0);
    emit w->progressChanged(500);
    deliver();
    // A range of 0 still leaves maximum above minimum, and the later position of 500 leaves the
    // value at 0.
    EXPECT_GT(control<QProgressBar>(form, kUpdateProgressBar)->maximum(),
              control<QProgressBar>(form, kUpdateProgressBar)->minimum());
    EXPECT_EQ(control<QProgressBar>(form, kUpdateProgressBar)->value(), 0);
}

// The questions are real message boxes, answered by clicks: No to the program, Yes to the data,
// No to the list of new products.
TEST_F(UpdateWindowTest, YesNoQuestionsAreAnsweredByTheClickedButton) {
    useServer();
    // Replaces the plain check made in useServer, so the run also offers a program update.
    server->putApplicationCheck(QStringLiteral("1.0.0.45"));
    QStringList asked;
    // Polls every 20 ms for the active modal message box and answers Yes only to the database
    // question, No to every other.
    QTimer clicker;
    clicker.setInterval(20);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A tick between two boxes, or before a box is shown, answers nothing.
        if (!box || !box->isVisible())
            return;
        asked << box->windowTitle();
        const bool yes = box->windowTitle() == QStringLiteral("Доступно обновление базы данных");
        QTest::mouseClick(box->button(yes ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
    });
    clicker.start();
    UpdateWindow form(nullptr, env, service);
    form.show();
    ASSERT_TRUE(finished(form));
    clicker.stop();
    // The three questions in the order the run asks them.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Доступно обновление приложения"),
                                  QStringLiteral("Доступно обновление базы данных"),
                                  QStringLiteral("База данных обновлена")}));
    EXPECT_TRUE(control<ui::RichTextLabel>(form, kUpdateReport)
                    ->text()
                    .startsWith(QStringLiteral("Загрузка обновления приложения отменена<br>")));
    // Yes to the data shows as the catalogue package among the server's resources; No to the
    // program leaves the installer out.
    EXPECT_TRUE(server->resources().contains(QStringLiteral("vexodb_v2.gzc")));
    EXPECT_FALSE(server->resources().contains(QStringLiteral("vexosetup_nodb.exe")));
    db::Query q(database.connection(),
                QStringLiteral("select checked from updates where type_id = 1"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.integer(0), 1);  // "No": offered and declined
    q.reset();
    form.close();
}

TEST_F(UpdateWindowTest, ARunThatEndedLeavesAStillBarAndOkClosesTheWindow) {
    useServer();
    // With the packages recorded as current, the report holds only the two "nothing needed" lines.
    packagesCurrent();
    bool open = false;
    UpdateWindow form(nullptr, env, service);
    // Tracks openChanged: show sets it true, and the Ok click sets it false.
    QObject::connect(&form, &UpdateWindow::openChanged, [&](bool o) { open = o; });
    form.show();
    EXPECT_TRUE(open);
    ASSERT_TRUE(finished(form));
    EXPECT_EQ(control<ui::RichTextLabel>(form, kUpdateReport)->text(),
              QStringLiteral("Программное обеспечение в обновлении не нуждается<br>База данных в "
                             "обновлении не нуждается<br>"));
    EXPECT_EQ(control<QLabel>(form, kUpdateStatusLabel)->text(), QString());
    EXPECT_EQ(control<QProgressBar>(form, kUpdateProgressBar)->minimum(), 0);
    EXPECT_GT(control<QProgressBar>(form, kUpdateProgressBar)->maximum(), 0);
    EXPECT_EQ(control<QProgressBar>(form, kUpdateProgressBar)->value(), 0);
    EXPECT_TRUE(control<QWidget>(form, kUpdateWaitingPanel)->isHidden());
    // Asserted, since clicking a button with any other caption would not close the window.
    ASSERT_EQ(control<QPushButton>(form, kUpdateButton)->text(), QStringLiteral("Ok"));
    QTest::mouseClick(control<QPushButton>(form, kUpdateButton), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(open);
    // The worker is gone once the window closes.
    EXPECT_EQ(form.worker(), nullptr);
}

// The main window's refresh after an import fails on the UI thread: the run reports it like any
// other database error and ends, instead of waiting for ever.
TEST_F(UpdateWindowTest, APageResetThatThrowsIsReportedAndTheRunEnds) {
    useServer();
    // Every call to reset the pages throws an SQL error.
    env.resetPages = [] { throw db::SqlError(1, QStringLiteral("no such table: confs")); };
    std::vector<ui::MessageBox::Request> boxes;
    // Answers Yes where Yes is offered and Ok elsewhere, recording each request for the checks
    // below.
    ui::MessageBox::setHook([&](const ui::MessageBox::Request& r) {
        boxes.push_back(r);
        return r.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    UpdateWindow form(nullptr, env, service);
    form.show();
    ASSERT_TRUE(finished(form));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Доступно обновление базы данных"));
    EXPECT_EQ(boxes[1].caption, QStringLiteral("Ошибка SQL"));
    EXPECT_EQ(boxes[1].text, QStringLiteral("no such table: confs"));
    EXPECT_EQ(control<QPushButton>(form, kUpdateButton)->text(), QStringLiteral("Ok"));
    // The failed run writes no row to updates.
    EXPECT_EQ(rowCount(QStringLiteral("updates")), 0);
    form.close();
}

TEST_F(UpdateWindowTest, ShowRemovesLeftoverInstallerAndNetworkCancelClosesTheWindow) {
    const QString installer = dir.file(QStringLiteral("vexosetup_nodb.exe"));
    // A leftover installer in the program folder, which show is expected to delete.
    test::writeFile(installer, "old installer");
    QStringList captions;
    // Every dialog is rejected; against the dead address the run's only dialog is the network
    // question.
    settings::setDialogDriverForTesting([&](QDialog& d) {
        captions << d.windowTitle();
        return int(QDialog::Rejected);  // "Отмена"
    });
    bool open = false;
    UpdateWindow form(nullptr, env, service);
    QObject::connect(&form, &UpdateWindow::openChanged, [&](bool o) { open = o; });
    form.show();
    // Checked right after show, before the run has ended: the clean-up happens on show.
    EXPECT_FALSE(QFile::exists(installer));
    EXPECT_TRUE(open);
    // The run never reaches a server, so rejecting the network question must close the window by
    // itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000));
    EXPECT_FALSE(open);
    EXPECT_EQ(captions, QStringList({QStringLiteral("Нет соединения с сервером")}));
    // The socket error was logged by its class; the proxy set-up wrote its five entries.
    QStringList texts;
    for (const auto& e : log.entries())
        texts << e.description;
    EXPECT_TRUE(texts.contains(QStringLiteral("Exception class=HttpSocketError")));
    EXPECT_TRUE(texts.contains(QStringLiteral("UseProxy=true")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Port=0")));
}

// The download folder of an installed program holds the catalogue: a distribution that names
// the installer like one of the program's files gets the default name, and the window's clean-up
// removes only a leftover of that.
TEST_F(UpdateWindowTest, AnInstallerNamedLikeTheProgramsFilesLeavesThemAlone) {
    // Every dialog is rejected, so each window's run ends at the network question against the dead
    // address.
    settings::setDialogDriverForTesting([](QDialog&) { return int(QDialog::Rejected); });
    const QString catalogue = dir.file(QStringLiteral("vexo.db"));
    const QString leftover = dir.file(settings::Distribution::defaultInstallerFileName());
    // Names of files the program keeps in its folder, one with different case, each tried as the
    // distribution's installer name.
    for (const char* name : {"vexo.db", "VEXO.DB-journal", "vexo.db.bak.2", "state.ini",
                             "__debug.txt", "vexosetup.log"}) {
        SCOPED_TRACE(name);
        const QString own = dir.file(QString::fromLatin1(name));
        // The catalogue is never overwritten, since the loop needs it to stay a working database.
        if (own != catalogue)
            test::writeFile(own, "the program's own file");
        const QByteArray before = readAll(own);
        const QByteArray catalogueBefore = readAll(catalogue);
        // Rewritten on every pass because the previous window's show deleted it.
        test::writeFile(leftover, "old installer");
        env.dist.installerFileName = QString::fromLatin1(name);
        UpdateWindow form(nullptr, env, service);
        // Each of these names falls back to the default installer name, so only the leftover is a
        // candidate for deletion.
        EXPECT_EQ(form.installerPath(), leftover);
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000));
        EXPECT_EQ(readAll(own), before);
        EXPECT_EQ(readAll(catalogue), catalogueBefore);
        EXPECT_FALSE(QFile::exists(leftover));
    }
    // After all six runs the catalogue still holds products.
    EXPECT_GT(rowCount(QStringLiteral("products")), 0);
}

// The client learns where its proxy came from: only one taken from the environment heeds the
// environment's exclusions.
TEST_F(UpdateWindowTest, TheClientIsToldWhereItsProxyCameFrom) {
    useServer();
    packagesCurrent();
    using settings::ProxySource;
    using settings::SystemProxyAnswer;
    struct Case {
        const char* name;
        QByteArray settingsFile;  // empty: none
        SystemProxyAnswer system;
        ProxySource expected;
    };
    const QString proxy = QStringLiteral("127.0.0.1:3128");
    // "Set by hand" comes from the settings file with no system answer. "None" has a settings file
    // with UseProxy=0 that outweighs a desktop answer.
    const Case cases[] = {
        {"set by hand",
         "[Proxy]\nUseProxy=1\nProxyAuto=0\nServer=127.0.0.1\nPort=3128\n",
         {},
         ProxySource::Manual},
        {"the desktop's", {}, {proxy, ProxySource::Desktop}, ProxySource::Desktop},
        {"the environment's", {}, {proxy, ProxySource::Environment}, ProxySource::Environment},
        {"none", "[Proxy]\nUseProxy=0\n", {proxy, ProxySource::Desktop}, ProxySource::None},
    };
    const QString settingsFile = dir.file(QStringLiteral("VexoCatalog.ini"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed on each pass so one case's settings file cannot carry into the next.
        QFile::remove(settingsFile);
        if (!c.settingsFile.isEmpty())
            test::writeFile(settingsFile, c.settingsFile);
        // The answer is copied into the lambda, so it stays valid after the loop moves on.
        env.systemProxy = [answer = c.system] { return answer; };
        // Only requests made after this count belong to this case's run.
        const qsizetype before = server->requests().size();
        UpdateWindow form(nullptr, env, service);
        form.show();
        ASSERT_TRUE(finished(form));
        form.close();
        const QList<itest::ScriptedServer::Request> requests = server->requests().mid(before);
        ASSERT_FALSE(requests.isEmpty());
        for (const auto& r : requests)
            EXPECT_EQ(r.proxySource, c.expected) << r.resource.toStdString();
    }
}

TEST_F(UpdateWindowTest, ASettingsFileThatCannotBeWrittenIsReportedAndEndsTheRun) {
    // "Настройка" in the network question, then OK in the settings dialog: saving fails.
    QDir(dir.path()).mkpath(QStringLiteral("VexoCatalog.ini"));
    QStringList dialogs;
    settings::setDialogDriverForTesting([&](QDialog& d) {
        dialogs << d.windowTitle();
        // Every dialog is accepted: the network question's accept leads to the proxy settings
        // dialog, whose OK tries to save.
        return int(QDialog::Accepted);
    });
    std::vector<ui::MessageBox::Request> boxes;
    ui::MessageBox::setHook([&](const ui::MessageBox::Request& r) {
        boxes.push_back(r);
        return QMessageBox::Ok;
    });
    UpdateWindow form(nullptr, env, service);
    form.show();
    ASSERT_TRUE(finished(form));
    EXPECT_EQ(dialogs, QStringList({QStringLiteral("Нет соединения с сервером"),
                                    QStringLiteral("Настройка proxy")}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);  // an error looks like one
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("VexoCatalog.ini")))
        << boxes[0].text.toStdString();
    EXPECT_EQ(control<QPushButton>(form, kUpdateButton)->text(), QStringLiteral("Ok"));
    EXPECT_TRUE(form.isVisible());  // the run ended; the window waits for the user
    form.close();
}

// "Прервать" while the run is at work on the catalogue: the window's thread does not wait for
// it (here it could not: the run is held until the test lets it go), the window says at once that
// the update is being stopped, and it closes once the run has wound down, saying it was stopped.
TEST_F(UpdateWindowTest, StoppingDuringTheImportNeverWaitsOnTheWindowsThread) {
    useServer();
    std::mutex m;
    std::condition_variable cv;
    bool held = false, released = false;
    // Runs on the run's thread after the catalogue import: it flags that it is held, then blocks
    // until the test releases it.
    env.afterCatalogueImport = [&](db::Conn&) {
        std::unique_lock lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
    };
    ui::MessageBox::setHook([](const ui::MessageBox::Request& r) {
        return r.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    bool interrupted = false;
    UpdateWindow form(nullptr, env, service);
    QObject::connect(&form, &UpdateWindow::importInterrupted, [&] { interrupted = true; });
    form.show();
    // Read under the mutex, as the run's thread writes it under the same lock.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard lock(m);
            return held;
        },
        20000));
    auto* button = control<QPushButton>(form, kUpdateButton);
    // Waited for, since the caption changes only when the window processes the worker's report.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return button->text() == QStringLiteral("Прервать"); }, 5000));
    QTest::mouseClick(button, Qt::LeftButton);
    // Back at once, with the run still held.
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Прерывание…"));
    EXPECT_EQ(control<QLabel>(form, kUpdateStatusLabel)->text(),
              QStringLiteral("Обновление прерывается…"));
    {
        std::lock_guard lock(m);
        released = true;
    }
    cv.notify_all();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000));
    // The run wound down after the import, so the window reports the import as interrupted.
    EXPECT_TRUE(interrupted);
    EXPECT_EQ(form.worker(), nullptr);
}

}  // namespace
