#include "MainWindowFixture.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "CatalogueFixture.h"
#include "DesignNames.h"
#include "catalogue/CatalogueReader.h"
#include "db/Conn.h"
#include "db/Query.h"

namespace vexo::test {

using namespace names;

void MainWindowTest::SetUp() {
    qputenv("XDG_DATA_HOME", dir.file(QStringLiteral("home/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.file(QStringLiteral("home/config")).toUtf8());
}

void MainWindowTest::TearDown() {
    window.reset();
    session.reset();
    ui::MessageBox::clearHook();
}

void MainWindowTest::openWindow(const QString& extraSql, bool writable) {
    makeFixtureCatalogue(catalogueFile());
    if (!extraSql.isEmpty())
        execSql(catalogueFile(), extraSql);
    reopenWindow(writable);
}

void MainWindowTest::reopenWindow(bool writable) {
    window.reset();
    session.reset();
    app::Session::Options o;
    o.programDir = dir.path();
    o.programDirWritable = writable;
    session = std::make_unique<app::Session>(o);
    window = std::make_unique<app::MainWindow>(*session);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // What the window reads in the background at its start (the similar-code check among it) is
    // answered before the test begins.
    session->reader().settle();
    settle();
}

void MainWindowTest::openProductByCode(const QString& code) {
    auto* tabs = find<QTabWidget>(kSearchTabs);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    type(find<QLineEdit>(kCodeInput), code, true);
    clickRow(find<QAbstractItemView>(kCodeList), 0);
    clickLink(find<QLabel>(kCodeCardLink));
    ASSERT_EQ(current(kMainPages), QString::fromLatin1(kProductPage));
}

QString MainWindowTest::current(const char* stack) {
    auto* s = find<QStackedWidget>(stack);
    return s && s->currentWidget() ? s->currentWidget()->objectName() : QString();
}

QVariant MainWindowTest::scalar(const QString& sql) {
    db::Query q(session->database().connection(), sql);
    return q.next() ? q.valueOf(0) : QVariant();
}

}  // namespace vexo::test
