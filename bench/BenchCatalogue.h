#pragma once

#include <QString>

namespace vexo::bench {

// The full-size demo catalogue the benchmarks run on, plain or encrypted with the built-in
// password: DIR/plain/vexo.db or DIR/encrypted/vexo.db under VEXO_BENCH_DIR, else in a
// temporary folder that lives as long as the program; generated when it is missing.
QString benchCatalogue(bool encrypted);

}  // namespace vexo::bench
