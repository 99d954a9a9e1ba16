#pragma once

#include <QString>

namespace vexo::bench {

// A catalogue of the demo's proportions at `path` (unencrypted), for bench_packages when it is
// given no file.
void makeSyntheticCatalogue(const QString& path);

}  // namespace vexo::bench
