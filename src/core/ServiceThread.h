#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vexo {

// The thread of one long-lived service (the catalogue reader, the update worker, the state
// writer), owned by whoever owns the service: started when made, it runs what is posted to it in
// order; stop() (and the destructor) lets what was posted run, then ends the thread and waits
// for it. The service breaks off its own long work before that. The thread has no event loop:
// a service answers by posting to its owner's thread.
class ServiceThread {
public:
    explicit ServiceThread(const QString& name);
    ~ServiceThread();
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    // Runs `work` on the thread after what was posted before; dropped once stopped.
    void post(std::function<void()> work);
    void stop();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts when everything above is ready
};

}  // namespace vexo
