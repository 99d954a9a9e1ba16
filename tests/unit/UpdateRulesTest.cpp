/*
 * Checks the parsing helpers used on server check answers. splitTokens breaks a line only at
 * spaces, so a trailing line break stays inside the last token. isInteger accepts only plain
 * decimal text within the 32-bit signed range. versionNumber drops the points and reads the
 * remaining digits as one number. megabytes prints a byte count in MiB with two decimals and a
 * point.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/Error.h"
#include "update/UpdateRules.h"

using namespace vexo::update;

namespace {

TEST(UpdateRules, TokensSplitAtBlanksOnly) {
    EXPECT_EQ(splitTokens(QStringLiteral("  abc   1700000000 2097152  ")),
              QStringList({QStringLiteral("abc"), QStringLiteral("1700000000"),
                           QStringLiteral("2097152")}));
    // A line break stays part of its token.
    EXPECT_EQ(splitTokens(QStringLiteral("h 1 22\n")).last(), QStringLiteral("22\n"));
    EXPECT_TRUE(splitTokens(QStringLiteral("   ")).isEmpty());
}

TEST(UpdateRules, IntegersAndVersions) {
    struct Case {
        const char* text;
        bool integer;
    };
    // 2147483647 is the largest 32-bit int, so the next value must be refused; a leading blank or
    // a trailing "\n" also makes the text fail.
    for (const Case& c : {Case{"0", true}, Case{"-12", true}, Case{"2147483647", true},
                          Case{"2147483648", false}, Case{"12a", false}, Case{"", false},
                          Case{" 1", false}, Case{"22\n", false}, Case{"1.5", false}}) {
        EXPECT_EQ(isInteger(QString::fromLatin1(c.text)), c.integer) << c.text;
    }
    EXPECT_EQ(versionNumber(QStringLiteral("1.0.0.44")), 10044);
    EXPECT_EQ(versionNumber(QStringLiteral("1.0.0.45")), 10045);
    // Digits without points compare as one number, not part by part.
    EXPECT_LT(versionNumber(QStringLiteral("1.0.1.0")), versionNumber(QStringLiteral("1.0.0.44")));
    // Dropping the points leaves "10045b", which is not an integer, so the call throws instead of
    // returning a partial number.
    EXPECT_THROW(versionNumber(QStringLiteral("1.0.0.45b")), vexo::Error);
    EXPECT_THROW(versionNumber(QString()), vexo::Error);
}

TEST(UpdateRules, SizesInMegabytesWithAPoint) {
    // 2097152 / 1048576 = 2 MiB, printed as "2.00"; 1572864 is 1.5 MiB, printed "1.50".
    EXPECT_EQ(megabytes(2097152), QStringLiteral("2.00"));
    EXPECT_EQ(megabytes(1572864), QStringLiteral("1.50"));
    EXPECT_EQ(megabytes(0), QStringLiteral("0.00"));
}

}  // namespace
