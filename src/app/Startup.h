#pragma once

#include <QString>
#include <memory>

#include "app/Session.h"

namespace vexo::app {

// Opens the session and reports every start-up failure with its box; returns null when the
// program has to end. Used by main() and by the start-up tests.
std::unique_ptr<Session> openSession(const QString& programDir);
std::unique_ptr<Session> openSession(const Session::Options& options);

// The designed pause with the splash on screen. The event loop runs meanwhile, so that the window
// manager maps the splash and it is painted; the user's input waits.
void splashPause(int ms);

// The whole start-up sequence and the message loop.
int runProgram(int argc, char** argv);

}  // namespace vexo::app
