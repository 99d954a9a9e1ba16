#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>
#include <vector>

#include "import/ImportHost.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << s.toStdString();
}

namespace vexo::db {
class Conn;
}

namespace vexo::test {

// Records what an import reports; cancels once `cancelAfter` positions were posted.
class FakeHost : public import::ImportHost {
public:
    bool cancelled() const override {
        return cancelAfter >= 0 && int(positions.size()) >= cancelAfter;
    }
    int lastProgress() const override { return last; }
    void postProgress(int position) override {
        positions.push_back(position);
        last = position;
    }
    void postShowWaiting() override { ++showWaiting; }

    std::vector<int> positions;
    int showWaiting = 0;
    int last = 0;
    int cancelAfter = -1;
};

// Every row of every table (sqlite_master order, rows by rowid), typed, as one text; two files
// with the same content give the same text.
QString dumpTables(db::Conn& conn, const QStringList& onlyTables = {});

// The tables that the two imports write.
QStringList importedTables();

}  // namespace vexo::test
