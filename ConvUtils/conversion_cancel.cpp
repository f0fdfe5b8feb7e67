/*
 * Keeps a process-wide cancel flag and the set of running print jobs under one mutex, so a cancel
 * reaches registered and later jobs alike.
 */
#include "ConvUtils/conversion_cancel.h"

#include <mutex>
#include <set>

#include "ConvUtils/print_job.h"

namespace {

std::mutex mutex;
std::set<print_job*> jobs;
bool cancelled = false;

}  // namespace

void cancel_conversions() {
    const std::lock_guard lock(mutex);
    cancelled = true;
    for (print_job* job : jobs)
        job->cancel();
}

bool conversions_cancelled() {
    const std::lock_guard lock(mutex);
    return cancelled;
}

void allow_conversions() {
    const std::lock_guard lock(mutex);
    cancelled = false;
}

running_conversion::running_conversion(print_job& job) : job_(job) {
    const std::lock_guard lock(mutex);
    jobs.insert(&job_);
    // Inserting and checking the flag under the same lock means a concurrent cancel either finds
    // this job in the set or leaves the flag for it.
    if (cancelled)
        job_.cancel();
}

running_conversion::~running_conversion() {
    const std::lock_guard lock(mutex);
    jobs.erase(&job_);
}
