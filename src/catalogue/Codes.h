#pragma once

#include <QString>

namespace vexo::catalogue {

// Drops blanks and control characters at both ends, as the search fields do with their input.
QString trimInput(const QString& s);

// The cross-reference search's form of a typed code: without ":", ",", "-", "." and " ", then
// trimmed as above.
QString normaliseCrossInput(const QString& s);

}  // namespace vexo::catalogue
