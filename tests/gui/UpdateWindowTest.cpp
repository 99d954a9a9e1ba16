#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QTest>

#include "CatalogueFixture.h"
#include "TestSupport.h"
#include "app/DebugLog.h"
#include "app/MessageBox.h"
#include "db/Conn.h"
#include "settings/ui/ProxyDialogs.h"
#include "update/AutoUpdateForm.h"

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
    app::DebugLog log;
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
