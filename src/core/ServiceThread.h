#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

namespace vexo {

// The thread of one long-lived service (the catalogue reader, the update worker, the state
// writer), owned by whoever owns the service: started when made, it runs what is posted to it in
// order; stop() (and the destructor) lets what was posted run, then ends the thread and waits
// for it. The service breaks off its own long work before that.
class ServiceThread {
public:
    explicit ServiceThread(const QString& name,
                           QThread::Priority priority = QThread::InheritPriority);
    ~ServiceThread();
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    // Runs `work` on the thread after what was posted before; dropped once stopped.
    void post(std::function<void()> work);
    // Moves `object` (without a parent) onto the thread; it is deleted there when the thread ends.
    void adopt(QObject* object);
    void stop();
    bool running() const;

private:
    QThread thread_;
    QObject* onThread_;  // the receiver of what is posted, deleted on the thread at its end
    std::atomic<bool> stopped_{false};
};

}  // namespace vexo
