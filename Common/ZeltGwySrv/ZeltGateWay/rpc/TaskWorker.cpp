#include "Common/ZeltGwySrv/ZeltGateWay/rpc/TaskWorker.h"

#include <exception>

#include "ConvUtils/diag_log.h"

TaskWorker::TaskWorker(window_handle main_window) : main_window_(main_window) {}

TaskWorker::~TaskWorker() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!job_)
        return;
    auto job = std::move(job_);
    job_ = nullptr;
    // A destructor must not throw; the lock guard releases the mutex either way.
    try {
        job();
    } catch (const std::exception& e) {
        diag_log(2, "ERROR: TaskWorker::~TaskWorker() job failed: %s", e.what());
    }
}
