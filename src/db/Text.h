#pragma once

#include <QString>
#include <QVariant>

namespace vexo::db {

// The process-wide decimal separator for shown numbers: the system's for the whole run. (The
// packages' decimals are parsed with '.' on their own, so an update run leaves it alone.)
QChar decimalSeparator();
void setDecimalSeparator(QChar c);

// Shortest general form of a float (up to 15 significant digits) with that separator.
QString formatFloat(double v);

// A stored value as the grids and labels show it: reals in the form above, bytes as Latin-1.
QString displayText(const QVariant& v);

}  // namespace vexo::db
