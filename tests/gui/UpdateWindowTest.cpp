#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTest>

#include "CatalogueFixture.h"
#include "TestSupport.h"
#include "core/DebugLog.h"
#include "db/Conn.h"
#include "settings/ui/ProxyDialogs.h"
#include "ui/MessageBox.h"
#include "update/ui/AutoUpdateForm.h"

using namespace vexo;
using namespace vexo::update;

namespace {

class UpdateWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::makeFixtureCatalogue(dir.file(QStringLiteral("vexo.db")));
        conn.setDatabase(dir.file(QStringLiteral("vexo.db")));
        conn.connect();
        env.conn = &conn;
        env.log = &log;
        env.programDir = dir.path() + QLatin1Char('/');
        env.downloadDir = dir.path() + QLatin1Char('/');
        env.dist = settings::Distribution::defaults();
        env.dist.updateBaseUrl =
            QStringLiteral("http://127.0.0.1:1/ctlg/");  // nothing listens there
        env.pauseMs = 0;
        env.systemProxy = [] { return QString(); };
        env.localVersion = [] { return QStringLiteral("1.0.0.44"); };
    }
    void TearDown() override {
        ui::MessageBox::clearHook();
        settings::setDialogDriverForTesting({});
    }
    test::TempDir dir;
    db::Conn conn;
    DebugLog log;
    UpdateEnvironment env;
};

TEST_F(UpdateWindowTest, MessagesDriveTheControls) {
    TAutoUpdateForm form(nullptr, env, {}, {});
    auto send = [&](UpdateEvent* e) {
        QCoreApplication::sendEvent(&form, e);
        delete e;
    };
    send(new UpdateEvent(UM_SHOW_WAITING));
    send(new UpdateEvent(UM_SHOW_WAITING));
    EXPECT_EQ(form.WaitingBar1->restarts(), 1);
    EXPECT_FALSE(form.Panel1->isHidden());
    send(new UpdateEvent(UM_PROGRESS_RANGE, 2097152));
    EXPECT_TRUE(form.Panel1->isHidden());
    EXPECT_EQ(form.ProgressBar1->maximum(), 2097152);
    send(new UpdateEvent(UM_PROGRESS, 1000));
    EXPECT_EQ(form.ProgressBar1->value(), 1000);
    send(new UpdateEvent(UM_APPEND_INFO, QString(), QStringLiteral("a")));
    send(new UpdateEvent(UM_APPEND_INFO, QString(), QStringLiteral("b")));
    EXPECT_EQ(form.InfoLabel->text(), QStringLiteral("a<br>b<br>"));
    send(new UpdateEvent(UM_STATUS_TEXT, QString(), QStringLiteral("Проверка")));
    EXPECT_EQ(form.UpdInfo->text(), QStringLiteral("Проверка"));
    send(new UpdateEvent(UM_BUTTON_CAPTION, QString(), QStringLiteral("Прервать")));
    EXPECT_EQ(form.Button1->text(), QStringLiteral("Прервать"));

    std::vector<ui::MessageBox::Request> asked;
    QMessageBox::StandardButton reply = QMessageBox::No;
    ui::MessageBox::setHook([&](const ui::MessageBox::Request& r) {
        asked.push_back(r);
        return reply;
    });
    send(new UpdateEvent(UM_ASK_YESNO, QStringLiteral("c"), QStringLiteral("t")));
    EXPECT_EQ(form.lastAnswer(), idNo);
    reply = QMessageBox::Yes;
    send(new UpdateEvent(UM_ASK_YESNO, QStringLiteral("c"), QStringLiteral("t")));
    EXPECT_EQ(form.lastAnswer(), idYes);
    send(new UpdateEvent(UM_SHOW_MESSAGE, QStringLiteral("Сообщение"), QStringLiteral("x")));
    EXPECT_EQ(form.lastAnswer(), idOK);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(asked[2].caption, QStringLiteral("Сообщение"));
}

TEST_F(UpdateWindowTest, ShowRemovesLeftoverInstallerAndNetworkCancelClosesTheWindow) {
    const QString installer = dir.file(QStringLiteral("vexosetup_nodb.exe"));
    test::writeFile(installer, "old installer");
    QStringList captions;
    settings::setDialogDriverForTesting([&](QDialog& d) {
        captions << d.windowTitle();
        return int(QDialog::Rejected);  // "Отмена"
    });
    bool open = false;
    TAutoUpdateForm form(nullptr, env, {}, [&](bool o) { open = o; });
    form.show();
    EXPECT_FALSE(QFile::exists(installer));
    EXPECT_TRUE(open);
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

}  // namespace

namespace {

TEST_F(UpdateWindowTest, ASettingsFileThatCannotBeWrittenIsReportedAndEndsTheRun) {
    // "Настройка" in the network question, then OK in the settings dialog: saving fails.
    QDir(dir.path()).mkpath(QStringLiteral("VexoCatalog.ini"));
    QStringList dialogs;
    settings::setDialogDriverForTesting([&](QDialog& d) {
        dialogs << d.windowTitle();
        return int(QDialog::Accepted);
    });
    std::vector<ui::MessageBox::Request> boxes;
    ui::MessageBox::setHook([&](const ui::MessageBox::Request& r) {
        boxes.push_back(r);
        return QMessageBox::Ok;
    });
    TAutoUpdateForm form(nullptr, env, {}, {});
    form.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form.Button1->text() == QStringLiteral("Ok") && !boxes.empty(); }, 20000));
    EXPECT_EQ(dialogs, QStringList({QStringLiteral("Нет соединения с сервером"),
                                    QStringLiteral("Настройка proxy")}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("VexoCatalog.ini")))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(form.isVisible());  // the run ended; the window waits for the user
    form.close();
}

}  // namespace
