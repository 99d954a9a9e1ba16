/*
 * Turns the exception being handled into the standard error box, using the most specific message
 * each exception type gives.
 */
#include "ui/Guarded.h"

#include <QString>
#include <exception>

#include "core/Error.h"
#include "ui/MessageBox.h"

namespace vexo::ui {

void showCurrentException() {
    try {
        // This rethrows the active exception, so it must run inside a catch block. Outside one,
        // the program terminates.
        throw;
    } catch (const Error& e) {
        MessageBox::showStandardError(e.message());
    } catch (const std::exception& e) {
        MessageBox::showStandardError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // An unknown exception gets empty text.
        MessageBox::showStandardError(QString());
    }
}

}  // namespace vexo::ui
