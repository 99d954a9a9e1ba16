#include "app/VexoApplication.h"

#include "ui/Guarded.h"

namespace vexo::app {

VexoApplication::VexoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VexoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ui::showCurrentException();
        return false;
    }
}

}  // namespace vexo::app
