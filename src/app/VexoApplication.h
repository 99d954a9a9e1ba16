#pragma once

#include <QApplication>

namespace vexo::app {

// Errors that escape an event handler end in the standard error box instead of terminating the
// program, as the pages leave their database errors to the application.
class VexoApplication : public QApplication {
public:
    VexoApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows the standard error box for the exception being handled (call inside a catch block).
void ShowCurrentException();

// A handler for a signal that ends an error in the standard error box at once, so that no
// exception unwinds through Qt's own code (which does not expect one).
template <class Obj, class... Args>
auto guarded(Obj* object, void (Obj::*handler)(Args...)) {
    return [object, handler](Args... args) {
        try {
            (object->*handler)(args...);
        } catch (...) {
            ShowCurrentException();
        }
    };
}

template <class F>
auto guarded(F f) {
    return [f]() {
        try {
            f();
        } catch (...) {
            ShowCurrentException();
        }
    };
}

}  // namespace vexo::app
