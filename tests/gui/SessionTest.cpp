// The similar codes are made off the window's thread, on a connection of their own, while the
// window's connection goes on reading.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QObject>
#include <QTest>

#include "CatalogueFixture.h"
#include "TestSupport.h"
#include "app/Session.h"
#include "catalogue/Catalogue.h"
#include "catalogue/SimilarCodes.h"
#include "core/DebugLog.h"
#include "db/CatalogueDatabase.h"

using namespace vexo;

namespace {

QStringList outcomes(const app::Session& session) {
    QStringList r;
    for (const DebugLog::Entry& e : session.log().entries())
        if (e.title == QLatin1String("TMainForm::SimilarCodes"))
            r << e.description;
    return r;
}

TEST(SessionTest, TheSimilarCodesAreMadeWhileTheWindowsConnectionReads) {
    test::TempDir dir;
    const QString file = dir.file(QStringLiteral("vexo.db"));
    test::makeFixtureCatalogue(file);
    app::Session::Options options;
    options.programDir = dir.path();
    options.programDirWritable = true;
    app::Session session(options);
    QObject window;

    // Another program is writing the file: the refresh has to wait for it. The window does not.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    session.refreshSimilarCodes(&window);
    // The other program writes for a while: long enough for the refresh to reach the lock. The
    // window's connection reads meanwhile, the codes included.
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 1000) {
        EXPECT_EQ(session.catalogue()
                      .searchCodes(catalogue::SearchKind::OwnCode, QStringLiteral("VX-100"))
                      .hits.size(),
                  1);
        QTest::qWait(50);
    }
    EXPECT_EQ(outcomes(session), QStringList{});  // still waiting, not failed
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // The end is told on the window's thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outcomes(session).isEmpty(); }, 10000));
    EXPECT_EQ(outcomes(session).value(0), QStringLiteral("Made"))
        << outcomes(session).join(u'\n').toStdString();
    EXPECT_FALSE(outcomes(session).join(u'\n').contains(QStringLiteral("Not made")));
    EXPECT_TRUE(catalogue::similarCodesUpToDate(session.database().connection()));
    EXPECT_EQ(session.catalogue()
                  .searchCodes(catalogue::SearchKind::OwnCode, QStringLiteral("vx1000"))
                  .similar.size(),
              0);  // nothing like it, and no error
    EXPECT_EQ(session.catalogue()
                  .searchCodes(catalogue::SearchKind::OwnCode, QStringLiteral("vx10"))
                  .similar.size(),
              1);
}

}  // namespace
