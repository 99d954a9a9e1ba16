// The update worker on the application's service thread, without a window: what it reports
// arrives queued on the owner's thread in the order reported, its questions wait for their
// answers, and finishing a run cancels it and returns once the worker has returned.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "CatalogueFixture.h"
#include "TestSupport.h"
#include "UpdateEnvironmentFixture.h"
#include "UpdateSite.h"
#include "db/CatalogueDatabase.h"
#include "update/UpdateRules.h"
#include "update/UpdateService.h"
#include "update/UpdateWorker.h"

using namespace vexo;
using namespace vexo::update;

namespace {

class UpdateServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::makeFixtureCatalogue(dir.file(QStringLiteral("vexo.db")));
        database.configure(dir.file(QStringLiteral("vexo.db")), false, {});
        database.open();
        test::makeFixtureCatalogue(serverDb);
        test::execSql(serverDb, QStringLiteral("insert into products values (507, 'VX-700', '', "
                                               "'', 'Новый', NULL, NULL, NULL, NULL);"
                                               "insert into prod_conf_group values (9, 507, 20, "
                                               "1001, '');"));
        server->putApplicationCheck();
        server->publish(serverDb, 1718000000);
        env = test::updateEnvironment(database, log, dir.path(),
                                      QStringLiteral("http://update.invalid/ctlg/"));
        env.transport = [s = server] { return s->transport(); };
    }
    // Answers every question on this thread as it comes: Yes to the download, No to the list.
    void answerQuestions(UpdateWorker* w) {
        QObject::connect(
            w, &UpdateWorker::yesNoAsked, &owner,
            [this, w](quint64 id, const QString& caption, const QString&) {
                seen << QStringLiteral("yesno ") + caption;
                w->answer(id, caption.startsWith(QStringLiteral("Доступно")) ? idYes : idNo);
            },
            Qt::QueuedConnection);
        QObject::connect(
            w, &UpdateWorker::pagesResetRequested, &owner,
            [this, w](quint64 id) {
                seen << QStringLiteral("reset");
                w->answer(id, idOK);
            },
            Qt::QueuedConnection);
        QObject::connect(
            w, &UpdateWorker::infoLineAppended, &owner,
            [this](const QString& html) {
                seen << QStringLiteral("info ") + html.section(u'.', 0, 0);
            },
            Qt::QueuedConnection);
        QObject::connect(
            w, &UpdateWorker::finished, &owner, [this] { finished = true; }, Qt::QueuedConnection);
    }

    test::TempDir dir;
    test::TempDir serverDir;
    QString serverDb = serverDir.file(QStringLiteral("server.db"));
    db::CatalogueDatabase database;
    DebugLog log;
    UpdateEnvironment env;
    std::shared_ptr<itest::ScriptedServer> server = std::make_shared<itest::ScriptedServer>();
    QObject owner;
    QStringList seen;
    bool finished = false;
};

TEST_F(UpdateServiceTest, ARunReportsInOrderAndWaitsForItsAnswers) {
    UpdateService service;
    answerQuestions(service.prepare(env));
    service.start();
    QElapsedTimer t;
    t.start();
    while (!finished && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(finished);
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("info Программное обеспечение в обновлении не нуждается"),
                           QStringLiteral("yesno Доступно обновление базы данных"),
                           QStringLiteral("info Обновление базы данных загружено"),
                           QStringLiteral("reset"), QStringLiteral("info База данных обновлена"),
                           QStringLiteral("yesno База данных обновлена")}));
    service.finish();
    EXPECT_EQ(service.worker(), nullptr);
}

// A question nobody answers keeps the run waiting; finishing cancels it and returns at once
// with the worker gone, and a run prepared but never started is finished as well.
TEST_F(UpdateServiceTest, FinishingCancelsAWaitingRunAndReturnsOnceItEnded) {
    UpdateService service;
    UpdateWorker* w = service.prepare(env);
    bool asked = false;
    QObject::connect(
        w, &UpdateWorker::yesNoAsked, &owner, [&asked] { asked = true; }, Qt::QueuedConnection);
    service.start();
    QElapsedTimer t;
    t.start();
    while (!asked && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(asked);
    service.finish();
    EXPECT_EQ(service.worker(), nullptr);

    service.prepare(env);
    service.finish();  // never started
    EXPECT_EQ(service.worker(), nullptr);
}

}  // namespace
