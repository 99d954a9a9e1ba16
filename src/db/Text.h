#pragma once

#include <QString>
#include <QVariant>

namespace vexo::db {

// The process-wide decimal separator for shown numbers. It starts as the system's and the
// update run sets it to '.' for the rest of the program's run.
QChar decimalSeparator();
void setDecimalSeparator(QChar c);

// Shortest general form of a float (up to 15 significant digits) with that separator.
QString formatFloat(double v);

// A stored value as the grids and labels show it: reals in the form above, bytes as Latin-1.
QString displayText(const QVariant& v);

}  // namespace vexo::db
