/*
 * Draws an import's progress on stderr and turns Ctrl+C into a cancel request. The constructor
 * clears a global flag and installs a SIGINT handler that only sets it, cancelled() reads the
 * flag, and the destructor restores the previous handler.
 */
#include "ConsoleHost.h"

#include <unistd.h>

#include <csignal>

namespace vexo::admin {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;
extern "C" void onInterrupt(int) {
    gInterrupted = 1;
}

}  // namespace

ConsoleHost::ConsoleHost(QTextStream& err) : err_(err), tty_(isatty(STDERR_FILENO)) {
    gInterrupted = 0;
    previous_ = std::signal(SIGINT, onInterrupt);
}

ConsoleHost::~ConsoleHost() {
    std::signal(SIGINT, previous_);
    if (tty_ && drawn_) {
        err_ << '\n';
        err_.flush();
    }
}

bool ConsoleHost::cancelled() const {
    return gInterrupted != 0;
}

void ConsoleHost::postProgress(int position) {
    last_ = position;
    // Redraws only on a terminal and only when the position changed; position 25 of 50 fills 25
    // cells and prints 50%.
    if (!tty_ || position == drawnAt_)
        return;
    constexpr int kWidth = 50;
    const int filled = qBound(0, position, kWidth);
    err_ << "\r[" << QString(filled, u'#') << QString(kWidth - filled, u'.') << "] " << position * 2
         << '%';
    err_.flush();
    drawn_ = true;
    drawnAt_ = position;
}

void ConsoleHost::postShowWaiting() {
    if (!tty_)
        return;
    err_ << (drawn_ ? "\n" : "") << "committing...";
    err_.flush();
    drawn_ = true;
}

}  // namespace vexo::admin
