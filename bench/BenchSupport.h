#pragma once

#include <QString>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

namespace vexo::bench {

// The full-size demo catalogue the benchmarks run on, plain or encrypted with the built-in
// password: DIR/plain/vexo.db or DIR/encrypted/vexo.db under VEXO_BENCH_DIR, else in a
// temporary folder that lives as long as the program; generated when it is missing.
QString benchCatalogue(bool encrypted);

// The bare SQL of a step: prepare, bind, step through every row reading every column; the
// number of rows, or -1 when the statement does not prepare.
int bareSql(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& bind);

}  // namespace vexo::bench
