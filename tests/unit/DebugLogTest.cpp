#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "TestSupport.h"
#include "core/DebugLog.h"
#include "core/Paths.h"

using vexo::DebugLog;

namespace {

TEST(DebugLog, LineFormatDoublesAndRestoresGreaterThan) {
    struct Case {
        const char* line;
        const char* time;
        const char* title;
        const char* description;
    };
    const Case cases[] = {
        {"[16.12.2026 10:00:00]TMainForm::TMainForm>Started", "16.12.2026 10:00:00",
         "TMainForm::TMainForm", "Started"},
        {"[t]A>>B>desc>more", "t", "A>B", "desc>more"},
        {"[t]A>>>B", "t", "A>", "B"},
        {"[t]only title", "t", "only title", ""},
        {"junk [t]x>y", "t", "x", "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto e = DebugLog::parseLine(QString::fromUtf8(c.line));
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->time, QString::fromUtf8(c.time));
        EXPECT_EQ(e->title, QString::fromUtf8(c.title));
        EXPECT_EQ(e->description, QString::fromUtf8(c.description));
    }
    EXPECT_FALSE(DebugLog::parseLine(QStringLiteral("no bracket")).has_value());
    EXPECT_FALSE(DebugLog::parseLine(QStringLiteral("[unclosed")).has_value());

    const DebugLog::Entry e{QStringLiteral("t"), QStringLiteral("A>B"), QStringLiteral("x>y")};
    EXPECT_EQ(DebugLog::formatLine(e), QStringLiteral("[t]A>>B>x>y"));
    EXPECT_EQ(DebugLog::parseLine(DebugLog::formatLine(e)), e);
}

TEST(DebugLog, BindLoadsTheFileAndNeverWritesIt) {
    vexo::test::TempDir dir;
    const QString name = dir.file(QStringLiteral("__debug.txt"));
    const QByteArray content =
        "[01.02.2026 10:00:00]THTTPThread::Execute>Started\r\n"
        "garbage line\r\n"
        "[01.02.2026 10:00:01]A>>B>\xcf\xf0\xe8\xe2\xe5\xf2\r\n";  // Windows-1251 text
    vexo::test::writeFile(name, content);
    DebugLog log;
    log.add(QStringLiteral("before"), QStringLiteral("bind"));
    log.bind(name);
    ASSERT_EQ(log.count(), 2);
    EXPECT_EQ(log.entries()[1].title, QStringLiteral("A>B"));
    EXPECT_EQ(log.entries()[1].description, QStringLiteral("Привет"));
    log.add(QStringLiteral("TMainForm::TMainForm"), QStringLiteral("Started"));
    EXPECT_EQ(log.count(), 3);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);

    DebugLog fresh;
    const QString missing = dir.file(QStringLiteral("none/__debug.txt"));
    fresh.bind(missing);
    EXPECT_EQ(fresh.count(), 0);
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(AppPaths, WritabilityProbeLeavesNothingBehind) {
    vexo::test::TempDir dir;
    EXPECT_TRUE(vexo::isDirectoryWritable(dir.path()));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_FALSE(vexo::isDirectoryWritable(dir.file(QStringLiteral("missing"))));
    EXPECT_FALSE(vexo::isDirectoryWritable(QStringLiteral("/proc")));
}

TEST(AppPaths, VersionIsCompiledInAndCanBeAbsent) {
    EXPECT_EQ(vexo::fileVersionString(), QStringLiteral(VEXO_VERSION));
    const QString none;
    vexo::setFileVersionOverride(&none);
    EXPECT_EQ(vexo::fileVersionString(), QString());
    vexo::setFileVersionOverride(nullptr);
}

}  // namespace
