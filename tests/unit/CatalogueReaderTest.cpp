// The background reader on its own: answers arrive on the owner's thread only while they are the
// newest of their kind, a pause breaks off what runs and the reading goes on after it, stop ends
// a running statement, and a failure is told once. A statement is held inside a function of the
// reader's connection (datetime(), which the configurations' listing calls for every row), so
// that each case knows what runs when.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "CatalogueFixture.h"
#include "TestSupport.h"
#include "catalogue/CatalogueReader.h"
#include "db/CatalogueDatabase.h"
#include "db/Conn.h"

using namespace vexo;
using catalogue::CatalogueReader;

namespace {

// Holds the first datetime() call of the reader's connection until released.
class Gate {
public:
    void arm() {
        std::lock_guard lock(mutex_);
        armed_ = true;
        entered_ = false;
        released_ = false;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    bool waitUntilEntered() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return entered_; });
    }
    // In the reader's statement.
    void pass() {
        std::unique_lock lock(mutex_);
        if (!armed_)
            return;
        armed_ = false;
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool entered_ = false;
    bool released_ = false;
};

class CatalogueReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::makeFixtureCatalogue(path);
        // Lada's listing long enough that a statement broken off is still running its rows.
        test::execSql(
            path, QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                                 "where i < 400) insert into conf_details select 5000 + i, 111, "
                                 "'M' || i, '', 80, 59.0, '', 1300000000, 0 from n;"));
        database.configure(path, false, {});
        database.open();
        reader = std::make_unique<CatalogueReader>([this] {
            std::unique_ptr<db::Conn> c = database.openReader();
            sqlite3_create_function(
                c->handle(), "datetime", 3, SQLITE_UTF8, &gate,
                [](sqlite3_context* context, int, sqlite3_value**) {
                    static_cast<Gate*>(sqlite3_user_data(context))->pass();
                    sqlite3_result_null(context);
                },
                nullptr, nullptr);
            return c;
        });
    }
    void TearDown() override {
        gate.release();
        reader.reset();
    }
    // What the reader answered, as the owner's thread received it.
    struct Listing {
        quint64 request;
        QList<catalogue::Configuration> rows;
    };
    void record() {
        QObject::connect(reader.get(), &CatalogueReader::configurationsRead, reader.get(),
                         [this](quint64 r, const QList<catalogue::Configuration>& rows) {
                             listed.append({r, rows});
                         });
        QObject::connect(reader.get(), &CatalogueReader::codesFound, reader.get(),
                         [this](catalogue::SearchKind, const QString& typed,
                                const catalogue::CodeSearchResult&) { found << typed; });
        QObject::connect(reader.get(), &CatalogueReader::searchFailed, reader.get(),
                         [this](catalogue::SearchKind, const QString& typed,
                                const QString& message) { failed << typed + u'|' + message; });
    }
    // Delivers what the reader has answered so far.
    void deliver() { QCoreApplication::processEvents(); }

    test::TempDir dir;
    QString path = dir.file(QStringLiteral("vexo.db"));
    db::CatalogueDatabase database;
    Gate gate;
    std::unique_ptr<CatalogueReader> reader;
    QList<Listing> listed;
    QStringList found, failed;
};

TEST_F(CatalogueReaderTest, OnlyTheNewestAnswerOfAKindArrives) {
    record();
    // Replaced before it starts.
    reader->pause();
    reader->searchCodes(catalogue::SearchKind::OwnCode, QStringLiteral("VX"));
    reader->searchCodes(catalogue::SearchKind::OwnCode, QStringLiteral("VX-1"));
    reader->resume();
    reader->settle();
    EXPECT_EQ(found, QStringList{QStringLiteral("VX-1")});

    // Replaced while it runs: broken off, and its answer never arrives.
    gate.arm();
    const quint64 first = reader->readConfigurations(catalogue::Scope::Make, 1);
    ASSERT_TRUE(gate.waitUntilEntered());
    const quint64 second = reader->readConfigurations(catalogue::Scope::Model, 12);
    gate.release();
    reader->settle();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_NE(first, second);
    EXPECT_EQ(listed[0].request, second);
    ASSERT_FALSE(listed[0].rows.isEmpty());
    for (const catalogue::Configuration& c : listed[0].rows)
        EXPECT_EQ(c.model, QStringLiteral("Niva"));
}

// A writer pauses the reader: what runs is broken off, the pause returns once nothing does, and
// after the resume the request that was broken off runs again and is answered whole.
TEST_F(CatalogueReaderTest, APauseBreaksOffAndTheReadingGoesOnAfterIt) {
    record();
    gate.arm();
    const quint64 request = reader->readConfigurations(catalogue::Scope::Make, 1);
    ASSERT_TRUE(gate.waitUntilEntered());
    std::thread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.release();
    });
    reader->pause();
    releaser.join();
    deliver();
    EXPECT_EQ(listed.size(), 0);  // broken off, not answered
    reader->resume();
    reader->settle();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].request, request);
    EXPECT_GT(listed[0].rows.size(), 400);
}

TEST_F(CatalogueReaderTest, StopEndsARunningStatementAndNothingIsAnsweredAfter) {
    record();
    gate.arm();
    reader->readConfigurations(catalogue::Scope::Make, 1);
    ASSERT_TRUE(gate.waitUntilEntered());
    std::thread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.release();
    });
    reader->stop();
    releaser.join();
    reader->readConfigurations(catalogue::Scope::Make, 1);
    reader->searchCodes(catalogue::SearchKind::OwnCode, QStringLiteral("VX"));
    deliver();
    EXPECT_EQ(listed.size(), 0);
}

// A search that fails is told once, as the failing search itself; a newer one answers as usual.
TEST_F(CatalogueReaderTest, AFailureIsToldOnce) {
    record();
    database.connection().execute(QStringLiteral("drop table cross_codes"));
    database.connection().commit();
    reader->searchCodes(catalogue::SearchKind::CrossCode, QStringLiteral("0986494195"));
    reader->settle();
    deliver();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].startsWith(QStringLiteral("0986494195|"))) << failed[0].toStdString();
    EXPECT_TRUE(failed[0].contains(QStringLiteral("cross_codes"))) << failed[0].toStdString();
    reader->searchCodes(catalogue::SearchKind::OwnCode, QStringLiteral("VX"));
    reader->settle();
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(found.size(), 1);
}

}  // namespace
