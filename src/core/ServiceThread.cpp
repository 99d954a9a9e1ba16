#include "core/ServiceThread.h"

#include <pthread.h>

namespace vexo {

ServiceThread::ServiceThread(const QString& name)
    : thread_([this, name = name.left(15).toUtf8()] {
          // The name shows in a debugger and in the system's list of the program's threads.
          pthread_setname_np(pthread_self(), name.constData());
          run();
      }) {}

ServiceThread::~ServiceThread() {
    stop();
}

void ServiceThread::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        queue_.push_back(std::move(work));
    }
    posted_.notify_one();
}

void ServiceThread::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        stopping_ = true;
    }
    posted_.notify_one();
    thread_.join();
}

void ServiceThread::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        posted_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;  // stopping, and what was posted has run
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

}  // namespace vexo
