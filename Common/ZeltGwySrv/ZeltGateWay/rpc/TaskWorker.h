#pragma once

#include <functional>
#include <mutex>

// An opaque handle of the program's main window; nullptr when there is none
// (the gateway server never has one on Linux).
using window_handle = void*;

// The gateway server's slot for one deferred job, kept with the main window
// handle the job would need. Shared by the server assembly and the RPC
// handler; it lives as long as the server. Nothing posts a job yet, so the
// slot stays empty.
class TaskWorker {
public:
    explicit TaskWorker(window_handle main_window);

    // Runs the pending job, if any, once. May run on any thread.
    ~TaskWorker();

    TaskWorker(const TaskWorker&) = delete;
    TaskWorker& operator=(const TaskWorker&) = delete;

private:
    window_handle main_window_;
    std::mutex mutex_;  // guards job_
    std::function<void()> job_;
};
