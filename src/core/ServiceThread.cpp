#include "core/ServiceThread.h"

namespace vexo {

ServiceThread::ServiceThread(const QString& name, QThread::Priority priority)
    : onThread_(new QObject) {
    thread_.setObjectName(name);
    onThread_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, onThread_, &QObject::deleteLater);
    thread_.start(priority);
}

ServiceThread::~ServiceThread() {
    stop();
}

void ServiceThread::post(std::function<void()> work) {
    // Once the thread has ended its receiver is gone, and so is what is posted to it.
    if (!stopped_.load())
        QMetaObject::invokeMethod(onThread_, std::move(work), Qt::QueuedConnection);
}

void ServiceThread::adopt(QObject* object) {
    object->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, object, &QObject::deleteLater);
}

void ServiceThread::stop() {
    if (stopped_.exchange(true))
        return;
    thread_.quit();
    thread_.wait();
}

bool ServiceThread::running() const {
    return thread_.isRunning();
}

}  // namespace vexo
