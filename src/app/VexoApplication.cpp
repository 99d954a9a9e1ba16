#include "app/VexoApplication.h"

#include <QPalette>

#include "ui/DesktopSetup.h"
#include "ui/Guarded.h"

namespace vexo::app {

VexoApplication::VexoApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setPalette(ui::designPalette());
}

bool VexoApplication::event(QEvent* e) {
    const bool handled = QApplication::event(e);
    if (e->type() == QEvent::ApplicationPaletteChange) {
        const QPalette design = ui::designPalette();
        if (palette() != design)
            setPalette(design);
    }
    return handled;
}

bool VexoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ui::showCurrentException();
        return false;
    }
}

}  // namespace vexo::app
