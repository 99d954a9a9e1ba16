#pragma once

#include <QByteArray>
#include <QString>

namespace vexo::platform {

// Text in the system 8-bit code page of the program's Windows installations: Windows-1251.
// Needed for settings files and passwords written by earlier versions. The table is built in so
// that the conversion does not depend on Qt having ICU.
QString fromAnsi(const QByteArray& bytes);

}  // namespace vexo::platform
