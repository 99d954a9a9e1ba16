#pragma once

#include <QObject>
#include <functional>

namespace vexo {

// Work handed from one thread to another through a queue of Qt's (an object's event loop, a
// thread pool) is ordered by a lock of Qt's. ThreadSanitizer cannot see that lock (Qt is not
// built for it), so under it these helpers add one of ours, held while the work is queued and
// taken by the receiving side before it reads anything: what the sender wrote before handing over
// is then seen as written before. Without ThreadSanitizer they cost nothing.

// Runs `work` on the thread of `receiver`, through its event loop; dropped when `receiver` goes
// first.
void postTo(QObject* receiver, std::function<void()> work);

// Held by the sending side while it queues work by other means (a thread pool).
class HandOver {
public:
    HandOver();
    ~HandOver();
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;
};
// The first thing the receiving side does.
void takeOver();

}  // namespace vexo
