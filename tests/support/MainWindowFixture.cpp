#include "MainWindowFixture.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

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
    checkModels(window.get());
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // What the window reads in the background at its start (the similar-code check among it) is
    // answered before the test begins.
    session->reader().settle();
    settle();
    session->waitForSimilarCodes();
}

void MainWindowTest::checkModels(QWidget* root) {
    // Every model of ours a view of the window shows, and what a sorting proxy sorts, is checked
    // on every change it makes: a test fails at the first broken promise to its views. (The
    // item widgets' models are Qt's own, torn down with their widgets.)
    QSet<QAbstractItemModel*> models;
    for (QAbstractItemView* view : root->findChildren<QAbstractItemView*>()) {
        if (qobject_cast<QTreeWidget*>(view) || qobject_cast<QTableWidget*>(view) ||
            qobject_cast<QListWidget*>(view) || qobject_cast<QHeaderView*>(view))
            continue;
        if (QAbstractItemModel* m = view->model()) {
            models.insert(m);
            if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(m))
                models.insert(proxy->sourceModel());
        }
    }
    for (QAbstractItemModel* m : models)
        new QAbstractItemModelTester(m, QAbstractItemModelTester::FailureReportingMode::Fatal, m);
}

void MainWindowTest::noTypingPause() {
    for (QTimer* t : window->findChildren<QTimer*>(QStringLiteral("TypingPause")))
        t->setInterval(0);
}

void MainWindowTest::openProductByCode(const QString& code) {
    auto* tabs = find<QTabWidget>(kSearchTabs);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    type(find<QLineEdit>(kCodeInput), code, true);
    // A code only one product has opens its page at once.
    if (current(kMainPages) != QLatin1String(kProductPage)) {
        clickRow(find<QAbstractItemView>(kCodeList), 0);
        clickLink(find<QLabel>(kCodeCardLink));
    }
    ASSERT_EQ(current(kMainPages), QString::fromLatin1(kProductPage));
}

QWidget* MainWindowTest::focused() {
    return QApplication::focusWidget();
}

QString MainWindowTest::focusedName() {
    return focused() ? focused()->objectName() : QString();
}

void MainWindowTest::tabTo(QWidget* target) {
    for (int k = 0; k < 60 && focused() != target; ++k)
        QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused(), target) << focusedName().toStdString();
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
