// The user's own state: kept in memory, written behind the user's back, and all in the file once
// flushed or closed.
#include <gtest/gtest.h>

#include <QFile>

#include "TestSupport.h"
#include "core/UserState.h"

using namespace vexo;

namespace {

TEST(UserState, ChangesAreReadAtOnceAndReachTheFileWhenFlushedOrClosed) {
    test::TempDir dir;
    const QString file = dir.file(QStringLiteral("folder/state.ini"));  // the folder is made
    {
        UserState state(file);
        state.setRecent(QStringLiteral("Codes"), {QStringLiteral("VX-1"), QStringLiteral("VX-2")});
        EXPECT_EQ(state.recent(QStringLiteral("Codes")),
                  QStringList({QStringLiteral("VX-1"), QStringLiteral("VX-2")}));
        state.flush();
        EXPECT_EQ(UserState(file).recent(QStringLiteral("Codes")),
                  QStringList({QStringLiteral("VX-1"), QStringLiteral("VX-2")}));
        for (int k = 0; k < 50; ++k)
            state.setSeenCatalogueUpdate(QString::number(k));
    }
    // Closed: the last of many changes is in the file, and the other keys are kept.
    UserState again(file);
    EXPECT_EQ(again.seenCatalogueUpdate(), QStringLiteral("49"));
    EXPECT_EQ(again.recent(QStringLiteral("Codes")).size(), 2);
}

TEST(UserState, AChangeLeavesTheKeysItDidNotTouch) {
    test::TempDir dir;
    const QString file = dir.file(QStringLiteral("state.ini"));
    UserState first(file);
    {
        UserState other(file);
        other.setRecent(QStringLiteral("Vehicles"), {QStringLiteral("Lada")});
    }
    first.setSeenCatalogueUpdate(QStringLiteral("k"));
    first.flush();
    const UserState read(file);
    EXPECT_EQ(read.recent(QStringLiteral("Vehicles")), QStringList(QStringLiteral("Lada")));
    EXPECT_EQ(read.seenCatalogueUpdate(), QStringLiteral("k"));
}

}  // namespace
