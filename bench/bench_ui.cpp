// What the user feels: each step on the real main window, timed from the input event to the
// painted frame (the event loop has processed everything the input caused, the last paint of
// the window included), on the full-size demo catalogue, plain and encrypted, next to the bare
// SQL of the step's statements (prepare, bind, step through every row reading every column).
//
//   bench_ui [--benchmark_...]        generates the catalogues into a temporary folder
//   VEXO_BENCH_DIR=DIR bench_ui       reuses DIR/plain/vexo.db and DIR/encrypted/vexo.db
//
// Runs on the window system when there is one (DISPLAY or WAYLAND_DISPLAY set), as the user
// runs the program, else on the offscreen platform; QT_QPA_PLATFORM chooses otherwise. The
// platform measured is printed with the results ("platform" in the context). Each step counts
// the frames its input caused ("frames") and the longest the window's thread was busy with one
// event ("longest_ms").
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <memory>

#include "BenchSupport.h"
#include "DesignNames.h"
#include "app/MainWindow.h"
#include "app/Session.h"
#include "catalogue/Codes.h"
#include "catalogue/Sql.h"
#include "db/Query.h"
#include "settings/Distribution.h"
#include "ui/DesktopSetup.h"
#include "ui/MessageBox.h"

namespace {

using vexo::bench::bareSql;
using namespace vexo::test::names;

QElapsedTimer g_clock;
qint64 g_lastFrameNs = 0;
// Frames painted since the input: each is a repaint and a flush to the window system, so fewer
// for the same result is time saved whatever the machine's noise.
int g_frames = 0;
// The longest the window's thread spent on one event since the input: what a key or click given
// meanwhile would have waited for at most. A result filled in the background keeps it short.
qint64 g_longestNs = 0;
// The first frame painted once a condition holds (the first screenful of a long result).
std::function<bool()> g_ready;
qint64 g_readyFrameNs = 0;

// Notes when a top-level window has painted: a widget window paints on its UpdateRequest.
class FrameClock : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const bool frame = event->type() == QEvent::UpdateRequest && receiver->isWidgetType();
        static int depth = 0;
        const qint64 begin = g_clock.nsecsElapsed();
        ++depth;
        const bool r = QApplication::notify(receiver, event);
        if (--depth == 0)
            g_longestNs = qMax(g_longestNs, g_clock.nsecsElapsed() - begin);
        if (frame) {
            ++g_frames;
            g_lastFrameNs = g_clock.nsecsElapsed();
            if (g_ready && g_readyFrameNs == 0 && g_ready())
                g_readyFrameNs = g_lastFrameNs;
        }
        return r;
    }
};

// Runs the event loop until nothing has happened for a while.
void settle(int quietMs = 40) {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    qint64 lastActivity = g_clock.nsecsElapsed();
    for (;;) {
        QCoreApplication::sendPostedEvents();
        const bool any = dispatcher->processEvents(QEventLoop::AllEvents);
        const qint64 now = g_clock.nsecsElapsed();
        if (any)
            lastActivity = now;
        else if (now - lastActivity > qint64(quietMs) * 1000000)
            return;
    }
}

// Milliseconds from the input to the last frame it caused.
double timeStep(const std::function<void()>& input) {
    settle();
    g_lastFrameNs = 0;
    g_frames = 0;
    g_longestNs = 0;
    const qint64 start = g_clock.nsecsElapsed();
    input();
    const qint64 handled = g_clock.nsecsElapsed();
    settle();
    const qint64 end = qMax(g_lastFrameNs, handled);
    return double(end - start) / 1e6;
}

// Milliseconds from the input to the first frame painted with `ready` true.
double timeToReady(const std::function<void()>& input, const std::function<bool()>& ready) {
    settle();
    g_readyFrameNs = 0;
    g_ready = ready;
    const qint64 start = g_clock.nsecsElapsed();
    input();
    settle();
    g_ready = nullptr;
    return g_readyFrameNs > 0 ? double(g_readyFrameNs - start) / 1e6 : -1;
}

template <class T = QWidget>
T* find(QWidget* root, const char* name) {
    T* w = root->findChild<T*>(QString::fromLatin1(name));
    if (!w) {
        std::fprintf(stderr, "no %s\n", name);
        std::abort();
    }
    return w;
}

struct Fixture {
    std::unique_ptr<vexo::app::Session> session;  // outlives the window
    std::unique_ptr<vexo::app::MainWindow> window;
    QString makeName;    // the make with the most configurations
    QString modelName;   // a model of it with several volumes
    QString volumeName;  // one of those volumes
    int makeId = 0;
    int modelId = 0;
    int volumeId = 0;
    QString crossCode;  // a competitor code as a customer types it
    // Codes that find nothing as typed, only similar codes (see bench_browse).
    QString looseOwnCode;
    QString looseCrossCode;
    int productId = 0;  // the product with the most applicability rows
    // Two words as a customer names a part: prefixes of a common description's two words, in
    // the other order.
    QString words;
    QChar filterKey;  // the first letter of the most common group name
    sqlite3* db() { return session->database().connection().handle(); }
};

Fixture g_fx[2];

QVariant scalar(vexo::db::Conn& conn, const QString& sql) {
    vexo::db::Query q(conn, sql);
    return q.next() ? q.valueOf(0) : QVariant();
}

void prepare(bool encrypted) {
    const QString file = vexo::bench::benchCatalogue(encrypted);
    Fixture& fx = g_fx[encrypted ? 1 : 0];
    vexo::app::Session::Options options;
    options.programDir = QFileInfo(file).absolutePath();
    options.programDirWritable = true;
    fx.session = std::make_unique<vexo::app::Session>(options);
    fx.window = std::make_unique<vexo::app::MainWindow>(*fx.session);
    fx.window->show();
    settle();
    auto& conn = fx.session->database().connection();
    fx.makeId = scalar(conn, QStringLiteral(
                                 "select c1.id from confs c1 join confs c2 on c2.parent_id = c1.id "
                                 "join confs c3 on c3.parent_id = c2.id join conf_details cd on "
                                 "cd.conf_id = c3.id where c1.parent_id = 0 group by c1.id order "
                                 "by count(*) desc limit 1"))
                    .toInt();
    fx.makeName =
        scalar(conn, QStringLiteral("select name from confs where id = %1").arg(fx.makeId))
            .toString();
    fx.modelId = scalar(conn, QStringLiteral("select c2.id from confs c2 join confs c3 on "
                                             "c3.parent_id = c2.id where c2.parent_id = %1 group "
                                             "by c2.id order by count(*) desc limit 1")
                                  .arg(fx.makeId))
                     .toInt();
    fx.modelName =
        scalar(conn, QStringLiteral("select name from confs where id = %1").arg(fx.modelId))
            .toString();
    fx.volumeId = scalar(conn, QStringLiteral("select c3.id from confs c3 join conf_details cd on "
                                              "cd.conf_id = c3.id where c3.parent_id = %1 group "
                                              "by c3.id order by count(*) desc limit 1")
                                   .arg(fx.modelId))
                      .toInt();
    fx.volumeName =
        scalar(conn, QStringLiteral("select name from confs where id = %1").arg(fx.volumeId))
            .toString();
    fx.productId = scalar(conn, QStringLiteral("select product_id from prod_conf_group group by "
                                               "product_id order by count(*) desc limit 1"))
                       .toInt();
    fx.crossCode = scalar(conn, QStringLiteral("select code from cross_codes where id = (select "
                                               "max(id) / 2 from cross_codes)"))
                       .toString()
                       .toLower();
    // The brand's code without its blank and dash, lower case, a Cyrillic "х"; a competitor
    // code with its first "P" typed as the Cyrillic "Р".
    fx.looseOwnCode = scalar(conn, QStringLiteral("select name from products where name like "
                                                  "'VX %-%' order by id limit 1 offset 100"))
                          .toString()
                          .toLower()
                          .remove(QLatin1Char(' '))
                          .remove(QLatin1Char('-'))
                          .replace(QLatin1Char('x'), QChar(0x0445));
    const QStringList common =
        scalar(conn, QStringLiteral("select description from products where description like "
                                    "'% %' group by description order by count(*) desc limit 1"))
            .toString()
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    fx.words = common.value(1).left(4) + QLatin1Char(' ') + common.value(0).left(5);
    const QString group =
        scalar(conn, QStringLiteral("select pg.name from prod_conf_group pcg join prod_groups pg "
                                    "on pg.id = pcg.prod_group_id group by pg.name order by "
                                    "count(*) desc limit 1"))
            .toString();
    fx.filterKey = group.isEmpty() ? QChar(u'а') : group.front().toLower();
    fx.looseCrossCode = scalar(conn, QStringLiteral("select code from cross_codes where code "
                                                    "glob 'P*' order by id limit 1 offset 100"))
                            .toString()
                            .replace(0, 1, QChar(0x0420));
}

Fixture& fx(const benchmark::State& s) {
    return g_fx[s.range(0)];
}

// ---- input as the user gives it --------------------------------------------------------------

// Opens the list and moves to the item; the Enter that takes it is the timed input.
std::function<void()> chooseInput(QComboBox* box, const QString& text) {
    QTest::mouseClick(box, Qt::LeftButton);
    QAbstractItemView* view = box->view();
    const int target = box->findText(text);
    const QModelIndex index = view->model()->index(target, 0);
    view->setCurrentIndex(index);
    return [view] { QTest::keyClick(view, Qt::Key_Return); };
}

void chooseNow(QComboBox* box, const QString& text) {
    chooseInput(box, text)();
    settle();
}

void clickTab(QWidget* w, int index) {
    QTabBar* bar = find<QTabWidget>(w, kSearchTabs)->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

QPoint linkPoint(QAbstractItemView* view, const QModelIndex& index) {
    const QRect r = view->visualRect(index);
    for (int y = r.top() + 1; y < r.bottom(); y += 2)
        for (int x = r.left() + 1; x < view->viewport()->width(); x += 3) {
            QTest::mouseMove(view->viewport(), QPoint(x, y));
            if (view->viewport()->cursor().shape() == Qt::PointingHandCursor)
                return {x, y};
        }
    // A click beside the link would time a step that never happens.
    std::fprintf(stderr, "no link in %s\n", qPrintable(view->objectName()));
    std::abort();
}

// Clicks the link of a label that follows `before`, or its last link.
void clickLabelLink(QLabel* label, const QString& before = {}) {
    QTextDocument d;
    d.setHtml(label->text());
    const QString text = d.toPlainText();
    const int width = label->fontMetrics().horizontalAdvance(text);
    const int left = (label->alignment() & Qt::AlignRight) ? label->width() - width : 0;
    const int x = before.isEmpty() ? left + width - 6
                                   : left + label->fontMetrics().horizontalAdvance(before) + 3;
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(x, label->height() / 2));
}

void toVehicleStart(QWidget* w) {
    QTest::mouseClick(find(w, kMenuSearchButton), Qt::LeftButton);
    clickTab(w, 0);
    settle();
}

// The step's window on top of the other fixture's, as the user has it: under a window system the
// pointer's moves reach only the window it is over.
void front(benchmark::State& s) {
    static QWidget* last = nullptr;
    QWidget* w = fx(s).window.get();
    if (w == last)
        return;
    last = w;
    w->raise();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w))
        std::fprintf(stderr, "the window did not become active\n");
    settle();
}

void report(benchmark::State& s, const std::function<std::function<void()>()>& arrange) {
    front(s);
    for (auto _ : s) {
        const std::function<void()> input = arrange();
        s.SetIterationTime(timeStep(input) / 1000.0);
        s.counters["frames"] = g_frames;
        s.counters["longest_ms"] = double(g_longestNs) / 1e6;
        if (g_frames == 0) {
            s.SkipWithError("the input painted nothing");
            return;
        }
    }
}

// As report(), to the first frame that shows the first screenful of the result.
void reportFirstScreenful(benchmark::State& s,
                          const std::function<std::function<void()>()>& arrange,
                          const std::function<bool()>& shown) {
    front(s);
    for (auto _ : s) {
        const std::function<void()> input = arrange();
        const double ms = timeToReady(input, shown);
        if (ms < 0) {
            s.SkipWithError("the result was never painted");
            return;
        }
        s.SetIterationTime(ms / 1000.0);
    }
}

// A view that shows rows.
std::function<bool()> showsRows(QWidget* w, const char* view) {
    auto* v = find<QAbstractItemView>(w, view);
    return [v] { return v->isVisible() && v->model()->rowCount() > 0; };
}

// ---- the steps ----------------------------------------------------------------------------------

void Make(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    report(s, [&] {
        toVehicleStart(w);
        return chooseInput(find<QComboBox>(w, kMakeList), fx(s).makeName);
    });
}

// The make with the most configurations: its first screenful, then (Make) the whole listing.
void MakeFirstScreenful(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    reportFirstScreenful(
        s,
        [&] {
            toVehicleStart(w);
            // No listing shown: the first frame with rows is the new one's.
            chooseNow(find<QComboBox>(w, kMakeList), QStringLiteral("Выбор"));
            return chooseInput(find<QComboBox>(w, kMakeList), fx(s).makeName);
        },
        showsRows(w, kConfigurationGrid));
}

void Model(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    report(s, [&] {
        toVehicleStart(w);
        chooseNow(find<QComboBox>(w, kMakeList), fx(s).makeName);
        return chooseInput(find<QComboBox>(w, kModelList), fx(s).modelName);
    });
}

void Volume(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    report(s, [&] {
        toVehicleStart(w);
        chooseNow(find<QComboBox>(w, kMakeList), fx(s).makeName);
        chooseNow(find<QComboBox>(w, kModelList), fx(s).modelName);
        return chooseInput(find<QComboBox>(w, kVolumeList), fx(s).volumeName);
    });
}

// Lists the volume's configurations and selects the first one.
void toConfigurations(Fixture& f) {
    QWidget* w = f.window.get();
    toVehicleStart(w);
    chooseNow(find<QComboBox>(w, kMakeList), f.makeName);
    chooseNow(find<QComboBox>(w, kModelList), f.modelName);
    chooseNow(find<QComboBox>(w, kVolumeList), f.volumeName);
    auto* grid = find<QAbstractItemView>(w, kConfigurationGrid);
    grid->setCurrentIndex(grid->model()->index(0, 0));
    grid->setFocus();
}

void ConfigurationParts(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    report(s, [&] {
        toConfigurations(fx(s));
        return [w] { QTest::keyClick(find(w, kConfigurationGrid), Qt::Key_Return); };
    });
}

void ProductFromVehicle(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    report(s, [&] {
        toConfigurations(fx(s));
        QTest::keyClick(find(w, kConfigurationGrid), Qt::Key_Return);
        settle();
        auto* tree = find<QTreeWidget>(w, kConfigurationProductsGrid);
        tree->expandAll();
        settle();
        const QModelIndex link = tree->model()->index(0, 1, tree->model()->index(0, 0));
        const QPoint at = linkPoint(tree, link);
        return [tree, at] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at); };
    });
}

void searchFor(QWidget* w, int tab, const char* edit, const QString& text) {
    QTest::mouseClick(find(w, kMenuSearchButton), Qt::LeftButton);
    clickTab(w, tab);
    auto* e = find<QLineEdit>(w, edit);
    e->setText(text);
    settle();
}

void CodeSearch(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    report(s, [&] {
        searchFor(w, 1, kCodeInput, QStringLiteral("VX"));
        return [w] { QTest::mouseClick(find(w, kCodeSearchButton), Qt::LeftButton); };
    });
}

// Empties the code search's list: a code nothing resembles.
void emptyCodeList(QWidget* w) {
    searchFor(w, 1, kCodeInput, QStringLiteral("ЖЖЖЖ"));
    QTest::mouseClick(find(w, kCodeSearchButton), Qt::LeftButton);
    settle();
}

void CodeSearchFirstScreenful(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    reportFirstScreenful(
        s,
        [&] {
            emptyCodeList(w);
            searchFor(w, 1, kCodeInput, QStringLiteral("VX"));
            return [w] { QTest::mouseClick(find(w, kCodeSearchButton), Qt::LeftButton); };
        },
        showsRows(w, kCodeList));
}

// "1", which thousands of codes contain: whole, and its first screenful.
void CodeSearchOne(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    report(s, [&] {
        searchFor(w, 1, kCodeInput, QStringLiteral("1"));
        return [w] { QTest::mouseClick(find(w, kCodeSearchButton), Qt::LeftButton); };
    });
}

void CodeSearchOneFirstScreenful(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    reportFirstScreenful(
        s,
        [&] {
            emptyCodeList(w);
            searchFor(w, 1, kCodeInput, QStringLiteral("1"));
            return [w] { QTest::mouseClick(find(w, kCodeSearchButton), Qt::LeftButton); };
        },
        showsRows(w, kCodeList));
}

void codeSearched(QWidget* w) {
    searchFor(w, 1, kCodeInput, QStringLiteral("VX"));
    QTest::mouseClick(find(w, kCodeSearchButton), Qt::LeftButton);
    settle();
}

void Card(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    int row = 0;
    report(s, [&] {
        codeSearched(w);
        auto* list = find<QAbstractItemView>(w, kCodeList);
        const QPoint at = list->visualRect(list->model()->index(row++ % 5, 0)).center();
        return [list, at] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at); };
    });
}

void ProductFromCode(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    report(s, [&] {
        codeSearched(w);
        auto* list = find<QAbstractItemView>(w, kCodeList);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        settle();
        return [w] { clickLabelLink(find<QLabel>(w, kCodeCardLink)); };
    });
}

void CrossSearch(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    report(s, [&] {
        searchFor(w, 2, kCrossInput, fx(s).crossCode);
        return [w] { QTest::mouseClick(find(w, kCrossSearchButton), Qt::LeftButton); };
    });
}

// A code typed as people type it: nothing found, the similar codes offered.
void SimilarOwnCodes(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    report(s, [&] {
        searchFor(w, 1, kCodeInput, fx(s).looseOwnCode);
        return [w] { QTest::mouseClick(find(w, kCodeSearchButton), Qt::LeftButton); };
    });
}

void SimilarCrossCodes(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    report(s, [&] {
        searchFor(w, 2, kCrossInput, fx(s).looseCrossCode);
        return [w] { QTest::mouseClick(find(w, kCrossSearchButton), Qt::LeftButton); };
    });
}

// One key as a Russian layout sends it.
void typeKey(QWidget* w, QChar c) {
    const auto key = Qt::Key(c.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Press, w, key, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, w, key, QString(c), Qt::NoModifier);
}

// Words that name no code: the products named by them offered under their heading.
void WordSearch(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    report(s, [&] {
        searchFor(w, 1, kCodeInput, fx(s).words);
        return [w] { QTest::mouseClick(find(w, kCodeSearchButton), Qt::LeftButton); };
    });
}

// A configuration's products narrowed by the first key typed into their filter (the words of
// the configuration read at that key).
void ProductFilter(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    report(s, [&] {
        toConfigurations(fx(s));
        QTest::keyClick(find(w, kConfigurationGrid), Qt::Key_Return);
        settle();
        auto* filter = find<QLineEdit>(w, "ProductFilter");
        filter->setFocus();
        filter->clear();
        return [filter, key = fx(s).filterKey] { typeKey(filter, key); };
    });
}

void ProductFromCross(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    report(s, [&] {
        searchFor(w, 2, kCrossInput, fx(s).crossCode);
        QTest::mouseClick(find(w, kCrossSearchButton), Qt::LeftButton);
        settle();
        auto* list = find<QAbstractItemView>(w, kCrossList);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        settle();
        return [w] { clickLabelLink(find<QLabel>(w, kCrossCardLink)); };
    });
}

void SearchTabs(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    int tab = 0;
    report(s, [&] {
        QTest::mouseClick(find(w, kMenuSearchButton), Qt::LeftButton);
        tab = (tab + 1) % 3;
        return [w, t = tab] { clickTab(w, t); };
    });
}

void ProductLines(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    report(s, [&] {
        toVehicleStart(w);
        return [w] { QTest::mouseClick(find(w, kMenuProductLinesButton), Qt::LeftButton); };
    });
}

void ProductLine(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    int row = 0;
    report(s, [&] {
        QTest::mouseClick(find(w, kMenuProductLinesButton), Qt::LeftButton);
        settle();
        auto* list = find<QTableWidget>(w, kProductLineGrid);
        const QModelIndex index = list->model()->index(row++ % list->rowCount(), 1);
        list->scrollTo(index);
        const QPoint at = linkPoint(list, index);
        return [list, at] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at); };
    });
}

const QString kDateLinkBefore = QStringLiteral("Версия базы данных от ");

void UpdateResults(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    report(s, [&] {
        toVehicleStart(w);
        return [w] { clickLabelLink(find<QLabel>(w, kStatusLine), kDateLinkBefore); };
    });
}

void UpdateResultsReturn(benchmark::State& s) {
    QWidget* w = fx(s).window.get();
    report(s, [&] {
        clickLabelLink(find<QLabel>(w, kStatusLine), kDateLinkBefore);
        settle();
        auto* grid = find<QTableWidget>(w, kNewProductsGrid);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          linkPoint(grid, grid->model()->index(1, 0)));
        settle();
        return [w] { clickLabelLink(find<QLabel>(w, kProductBackToUpdatesLink)); };
    });
}

// ---- the bare SQL of the steps ------------------------------------------------------------------

auto bindInt(int v) {
    return [v](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, v); };
}

void MakeSql(benchmark::State& s) {
    const QByteArray sql = QByteArray(vexo::catalogue::sql::kConfigurationsBase) +
                           "c.parent_id in (select id from confs where parent_id = :parent_id)";
    for (auto _ : s) {
        bareSql(fx(s).db(), vexo::catalogue::sql::kConfsByParent, bindInt(fx(s).makeId));
        bareSql(fx(s).db(), sql.constData(), bindInt(fx(s).makeId));
    }
}

void ModelSql(benchmark::State& s) {
    const QByteArray sql =
        QByteArray(vexo::catalogue::sql::kConfigurationsBase) + "c.parent_id = :parent_id";
    for (auto _ : s) {
        bareSql(fx(s).db(), vexo::catalogue::sql::kConfsByParent, bindInt(fx(s).modelId));
        bareSql(fx(s).db(), sql.constData(), bindInt(fx(s).modelId));
    }
}

void VolumeSql(benchmark::State& s) {
    const QByteArray sql = QByteArray(vexo::catalogue::sql::kConfigurationsBase) + "c.id = :id";
    for (auto _ : s)
        bareSql(fx(s).db(), sql.constData(), bindInt(fx(s).volumeId));
}

void CodeSearchSql(benchmark::State& s) {
    for (auto _ : s)
        bareSql(fx(s).db(), vexo::catalogue::sql::kCodeSearch,
                [](sqlite3_stmt* st) { sqlite3_bind_text(st, 1, "%VX%", -1, SQLITE_STATIC); });
}

void CrossSearchSql(benchmark::State& s) {
    const QByteArray code = vexo::catalogue::normaliseCrossInput(fx(s).crossCode).toUtf8();
    for (auto _ : s)
        bareSql(fx(s).db(), vexo::catalogue::sql::kCrossSearch, [&](sqlite3_stmt* st) {
            sqlite3_bind_text(st, 1, code.constData(), -1, SQLITE_STATIC);
        });
}

void ProductSql(benchmark::State& s) {
    const int id = fx(s).productId;
    for (auto _ : s) {
        bareSql(fx(s).db(), vexo::catalogue::sql::kProduct, bindInt(id));
        bareSql(fx(s).db(), vexo::catalogue::sql::kApplicability, bindInt(id));
    }
}

// Nine single runs per step, reported as their median (and mean, spread).
void steps(benchmark::internal::Benchmark* b) {
    b->ArgNames({"encrypted"})
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true)
        ->UseManualTime();
}

void sqlSteps(benchmark::internal::Benchmark* b) {
    b->ArgNames({"encrypted"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

BENCHMARK(Make)->Apply(steps);
BENCHMARK(MakeFirstScreenful)->Apply(steps);
BENCHMARK(MakeSql)->Apply(sqlSteps);
BENCHMARK(Model)->Apply(steps);
BENCHMARK(ModelSql)->Apply(sqlSteps);
BENCHMARK(Volume)->Apply(steps);
BENCHMARK(VolumeSql)->Apply(sqlSteps);
BENCHMARK(ConfigurationParts)->Apply(steps);
BENCHMARK(ProductFromVehicle)->Apply(steps);
BENCHMARK(CodeSearch)->Apply(steps);
BENCHMARK(CodeSearchFirstScreenful)->Apply(steps);
BENCHMARK(CodeSearchOne)->Apply(steps);
BENCHMARK(CodeSearchOneFirstScreenful)->Apply(steps);
BENCHMARK(CodeSearchSql)->Apply(sqlSteps);
BENCHMARK(Card)->Apply(steps);
BENCHMARK(ProductFromCode)->Apply(steps);
BENCHMARK(CrossSearch)->Apply(steps);
BENCHMARK(CrossSearchSql)->Apply(sqlSteps);
BENCHMARK(WordSearch)->Apply(steps);
BENCHMARK(ProductFilter)->Apply(steps);
BENCHMARK(ProductFromCross)->Apply(steps);
BENCHMARK(SimilarOwnCodes)->Apply(steps);
BENCHMARK(SimilarCrossCodes)->Apply(steps);
BENCHMARK(ProductSql)->Apply(sqlSteps);
BENCHMARK(SearchTabs)->Apply(steps);
BENCHMARK(ProductLines)->Apply(steps);
BENCHMARK(ProductLine)->Apply(steps);
BENCHMARK(UpdateResults)->Apply(steps);
BENCHMARK(UpdateResultsReturn)->Apply(steps);

}  // namespace

// The offscreen platform says what it cannot do (raise a window, grab the keyboard) at every
// step; nothing here needs it.
void quietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    Q_UNUSED(type);
    Q_UNUSED(context);
    if (!message.startsWith(QLatin1String("This plugin does not support")))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char** argv) {
    qInstallMessageHandler(quietPlatform);
    qputenv("QT_LOGGING_RULES", "vexo.log=false");
    const bool windowSystem =
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !windowSystem)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A user of its own: the steps leave no history or settings in the real user's folders.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    g_clock.start();
    QCoreApplication::setApplicationName(QStringLiteral("VexoCatalog"));
    FrameClock app(argc, argv);
    vexo::ui::installQtTranslations(app);
    vexo::ui::installDesignFonts();
    vexo::ui::MessageBox::setHook(
        [](const vexo::ui::MessageBox::Request&) { return QMessageBox::No; });
    benchmark::AddCustomContext("platform", QGuiApplication::platformName().toStdString());
    benchmark::Initialize(&argc, argv);
    prepare(false);
    prepare(true);
    benchmark::RunSpecifiedBenchmarks();
    for (Fixture& f : g_fx) {
        f.window.reset();
        f.session.reset();
    }
    benchmark::Shutdown();
    return 0;
}
