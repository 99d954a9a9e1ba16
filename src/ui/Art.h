#pragma once

#include <QPixmap>
#include <QSize>

namespace vexo::ui::art {

// The program's own pictures, drawn rather than shipped as files.
QPixmap logo(int size);
QPixmap splashPicture(QSize size);
QPixmap bottomBar(QSize size);

}  // namespace vexo::ui::art
