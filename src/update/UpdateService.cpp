/*
 * Owns one worker at a time and the service thread it runs on. prepare finishes any earlier run
 * before building a new worker, and finish cancels, waits and deletes. The destructor finishes
 * before stopping the thread.
 */
#include "update/UpdateService.h"

#include "update/UpdateWorker.h"

namespace vexo::update {

UpdateService::UpdateService() : thread_(QStringLiteral("UpdateWorker")) {}

UpdateService::~UpdateService() {
    finish();
    thread_.stop();
}

UpdateWorker* UpdateService::prepare(UpdateEnvironment env) {
    finish();
    worker_ = std::make_unique<UpdateWorker>(std::move(env));
    return worker_.get();
}

void UpdateService::start() {
    if (UpdateWorker* w = worker_.get()) {
        // The worker is marked scheduled before the post, so a finish() that comes before run()
        // starts still waits for it.
        w->markScheduled();
        thread_.post([w] { w->run(); });
    }
}

void UpdateService::finish() {
    if (!worker_)
        return;
    worker_->cancel();
    worker_->waitForEnd();
    worker_.reset();
}

}  // namespace vexo::update
