#pragma once

#include <QPixmap>
#include <QSize>

namespace vexo::ui::art {

// The program's own pictures, drawn rather than shipped as files: at the screens' pixel ratio, so
// that they stay sharp at 1.5x and 2x (sizes are in the layout's units).
QPixmap logo(int size);
QPixmap splashPicture(QSize size);
QPixmap bottomBar(QSize size);

}  // namespace vexo::ui::art
