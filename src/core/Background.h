#pragma once

#include <QObject>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

#include "core/Handoff.h"

namespace vexo {

// One-shot work off the window's thread (picture decoding, key derivation, the similar-code
// refresh): every such task runs on one thread pool of the program's through one of these two
// helpers. The pool is there before the application object (the key derivation starts first)
// and waits for its tasks at the program's end.
QThreadPool& backgroundPool();

// Runs `task` and hands its result to `done` on the thread of `context`, unless `context` is
// gone by then: then the result is dropped. `context` lives on the thread that calls this. A
// task that throws hands nothing to `done`. The future holds the result (or the exception) for a
// caller that must have it sooner than `done` comes.
template <class Task, class Done>
auto runInBackground(QObject* context, Task task, Done done)
    -> std::shared_future<decltype(task())>;

// Runs `task` for a caller that will wait for its result (or its exception) in a future.
template <class Task>
auto startInBackground(Task task) -> std::shared_future<decltype(task())>;

namespace detail {

// Where a task's answer goes: an object on the caller's thread, a child of the caller, which
// forgets its address when it goes, so that a task that ends later answers nobody.
class AnswerBox : public QObject {
public:
    struct Address {
        std::mutex mutex;
        QObject* receiver;
    };
    explicit AnswerBox(QObject* context) : QObject(context), address_(std::make_shared<Address>()) {
        address_->receiver = this;
    }
    ~AnswerBox() override {
        std::lock_guard lock(address_->mutex);
        address_->receiver = nullptr;
    }
    std::shared_ptr<Address> address() const { return address_; }

    // From the task's thread: `f` runs on the receiver's thread, unless the receiver went.
    static void deliver(const std::shared_ptr<Address>& to, std::function<void()> f) {
        std::lock_guard lock(to->mutex);
        // Posted under the lock: the receiver cannot go before its event is queued, and Qt drops
        // the queued events of an object that goes after.
        if (to->receiver)
            postTo(to->receiver, std::move(f));
    }

private:
    std::shared_ptr<Address> address_;
};

}  // namespace detail

template <class Task, class Done>
auto runInBackground(QObject* context, Task task, Done done)
    -> std::shared_future<decltype(task())> {
    using Result = decltype(task());
    auto promise = std::make_shared<std::promise<Result>>();
    std::shared_future<Result> future = promise->get_future().share();
    auto* box = new detail::AnswerBox(context);
    const HandOver handOver;
    backgroundPool().start([to = box->address(), box, promise, future, task = std::move(task),
                            done = std::move(done)]() mutable {
        takeOver();
        try {
            promise->set_value(task());
        } catch (...) {
            promise->set_exception(std::current_exception());
            detail::AnswerBox::deliver(to, [box] { box->deleteLater(); });
            return;
        }
        detail::AnswerBox::deliver(to, [box, done = std::move(done), future]() mutable {
            done(future.get());
            box->deleteLater();
        });
    });
    return future;
}

template <class Task>
auto startInBackground(Task task) -> std::shared_future<decltype(task())> {
    using Result = decltype(task());
    auto promise = std::make_shared<std::promise<Result>>();
    std::shared_future<Result> future = promise->get_future().share();
    const HandOver handOver;
    backgroundPool().start([promise, task = std::move(task)]() mutable {
        takeOver();
        try {
            promise->set_value(task());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future;
}

}  // namespace vexo
