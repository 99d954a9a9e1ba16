// This program is built from the system package's rules without the test hooks, as a released
// program is: the environment cannot choose the program a user-level copy starts.
#include <gtest/gtest.h>

#include "core/SystemPackage.h"

namespace {

TEST(ReleaseRules, TheSystemPrefixIsNotTakenFromTheEnvironment) {
    qputenv("VEXO_SYSTEM_PREFIX", "/tmp/someone-elses-root/usr");
    EXPECT_EQ(vexo::systemPrefix(), QStringLiteral("/usr"));
    qunsetenv("VEXO_SYSTEM_PREFIX");
}

}  // namespace
