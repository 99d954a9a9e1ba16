/*
 * Supplies the shared benchmark helpers: finding or generating the demo catalogue, and running a
 * statement directly through sqlite3 so its cost can be compared with the catalogue layer's.
 */
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "DemoGen.h"
#include "settings/Distribution.h"

namespace vexo::bench {

QString benchCatalogue(bool encrypted) {
    // Shared by the plain and encrypted variants, and removed only when the program exits.
    static QTemporaryDir temporary;
    const QByteArray env = qgetenv("VEXO_BENCH_DIR");
    const QString base = env.isEmpty() ? temporary.path() : QString::fromLocal8Bit(env);
    const QString dir =
        QDir(base).filePath(encrypted ? QStringLiteral("encrypted") : QStringLiteral("plain"));
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath(QStringLiteral("vexo.db"));
    if (!QFile::exists(file)) {
        demogen::Options o;
        o.output = file;
        o.size = demogen::Size::Full;
        o.latestChecked = true;
        if (encrypted)
            o.password = settings::Distribution::defaults().databasePassword;
        std::fprintf(stderr, "generating %s ...\n", qPrintable(file));
        demogen::generate(o);
    }
    return file;
}

int bareSql(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& bind) {
    sqlite3_stmt* st = nullptr;
    // When prepare fails, bind is never called, and -1 tells this apart from a query that returns
    // zero rows.
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return -1;
    bind(st);
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            // Each column is fetched, blobs as bytes and everything else as UTF-16 text, so the
            // text conversion is part of what is timed. DoNotOptimize keeps these reads from being
            // dropped.
            if (sqlite3_column_type(st, c) == SQLITE_BLOB)
                benchmark::DoNotOptimize(sqlite3_column_blob(st, c));
            else
                benchmark::DoNotOptimize(sqlite3_column_text16(st, c));
        }
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

}  // namespace vexo::bench
