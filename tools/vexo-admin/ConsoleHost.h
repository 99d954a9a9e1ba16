#pragma once

#include <QTextStream>

#include "import/ImportHost.h"

namespace vexo::admin {

// An import's host on the console: progress on a 0..50 scale, drawn as a bar when stderr is a
// terminal; Ctrl+C cancels for as long as it lives.
class ConsoleHost : public import::ImportHost {
public:
    explicit ConsoleHost(QTextStream& err);
    ~ConsoleHost() override;
    ConsoleHost(const ConsoleHost&) = delete;
    ConsoleHost& operator=(const ConsoleHost&) = delete;

    bool cancelled() const override;
    int lastProgress() const override { return last_; }
    void postProgress(int position) override;
    void postShowWaiting() override;

private:
    QTextStream& err_;
    bool tty_;
    bool drawn_ = false;
    int drawnAt_ = -1;
    int last_ = 0;
    void (*previous_)(int) = nullptr;
};

}  // namespace vexo::admin
