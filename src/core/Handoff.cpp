/*
 * Under ThreadSanitizer, one process-wide mutex joins a sending and a receiving thread: HandOver
 * locks it for its whole lifetime, and takeOver takes it briefly; without ThreadSanitizer all
 * three do nothing.
 */
#include "core/Handoff.h"

#include <mutex>

namespace vexo {

#if defined(__SANITIZE_THREAD__)
namespace {
std::mutex& handOverMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

HandOver::HandOver() {
    handOverMutex().lock();
}

HandOver::~HandOver() {
    handOverMutex().unlock();
}

void takeOver() {
    const std::lock_guard lock(handOverMutex());
}
#else
HandOver::HandOver() = default;
HandOver::~HandOver() = default;
void takeOver() {}
#endif

void postTo(QObject* receiver, std::function<void()> work) {
    // Held until invokeMethod returns, so the queued work's takeOver waits until the work is fully
    // queued.
    const HandOver handOver;
    QMetaObject::invokeMethod(
        receiver,
        [work = std::move(work)] {
            takeOver();
            work();
        },
        Qt::QueuedConnection);
}

}  // namespace vexo
