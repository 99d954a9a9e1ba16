#pragma once

#include <memory>

#include "core/ServiceThread.h"
#include "update/UpdateEnvironment.h"

namespace vexo::update {

class UpdateWorker;

// The update worker's thread, owned by the application (the session), never by a window: one run
// at a time. A window is handed the worker of the run it shows.
class UpdateService {
public:
    UpdateService();
    // Cancels a run under way and waits for its end.
    ~UpdateService();
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    // The worker of a new run in `env`, which starts with start(); a run before it is finished
    // first (finish()).
    UpdateWorker* prepare(UpdateEnvironment env);
    UpdateWorker* worker() const { return worker_.get(); }
    // Runs the prepared worker on the service's thread.
    void start();
    // Cancels the run, waits until the worker has returned, and forgets the worker.
    void finish();

private:
    std::unique_ptr<UpdateWorker> worker_;
    ServiceThread thread_;  // last: stopped before the worker goes
};

}  // namespace vexo::update
