#pragma once

#include <memory>

#include "app/MainWindow.h"
#include "app/Session.h"

namespace vexo::test {

// The program as it starts: a session and its main window, which goes first. Used like a pointer
// to the window.
class AppWindow {
public:
    AppWindow() = default;
    explicit AppWindow(const app::Session::Options& options) { open(options); }
    ~AppWindow() { reset(); }
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    void open(const app::Session::Options& options) {
        reset();
        session_ = std::make_unique<app::Session>(options);
        window_ = std::make_unique<app::MainWindow>(*session_);
    }
    void reset() {
        window_.reset();
        session_.reset();
    }

    app::MainWindow* get() const { return window_.get(); }
    app::MainWindow* operator->() const { return window_.get(); }
    app::MainWindow& operator*() const { return *window_; }
    explicit operator bool() const { return window_ != nullptr; }
    app::Session& session() const { return *session_; }

private:
    std::unique_ptr<app::Session> session_;
    std::unique_ptr<app::MainWindow> window_;
};

}  // namespace vexo::test
