#pragma once

#include <QString>

namespace vexo::db {

// The process-wide decimal separator for shown numbers. It starts as the system's and the
// update run sets it to '.' for the rest of the program's run.
QChar decimalSeparator();
void setDecimalSeparator(QChar c);

// Shortest general form of a float (up to 15 significant digits) with that separator.
QString formatFloat(double v);

}  // namespace vexo::db
