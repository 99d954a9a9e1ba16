#include "app/VexoApplication.h"

#include "app/MessageBox.h"
#include "db/Error.h"
#include "db/SqlError.h"

namespace vexo::app {

VexoApplication::VexoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void ShowCurrentException() {
    try {
        throw;
    } catch (const db::SqlError& e) {
        ui::MessageBox::showStandardError(e.message());
    } catch (const Error& e) {
        ui::MessageBox::showStandardError(e.message());
    } catch (const std::exception& e) {
        ui::MessageBox::showStandardError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ui::MessageBox::showStandardError(QString());
    }
}

bool VexoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

}  // namespace vexo::app
