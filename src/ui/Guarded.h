#pragma once

#include <utility>

namespace vexo::ui {

// Shows the standard error box for the exception being handled (call inside a catch block).
void showCurrentException();

// A handler for a signal that ends an error in the standard error box at once, so that no
// exception unwinds through Qt's own code (which does not expect one).
template <class Obj, class... Args>
auto guarded(Obj* object, void (Obj::*handler)(Args...)) {
    return [object, handler](Args... args) {
        try {
            (object->*handler)(args...);
        } catch (...) {
            showCurrentException();
        }
    };
}

template <class F>
auto guarded(F f) {
    return [f](auto&&... args) {
        try {
            f(std::forward<decltype(args)>(args)...);
        } catch (...) {
            showCurrentException();
        }
    };
}

}  // namespace vexo::ui
