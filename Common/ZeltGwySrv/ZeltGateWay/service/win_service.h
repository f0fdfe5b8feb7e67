#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Common/ZeltGwySrv/ZeltGateWay/service/win_fg.h"
#include "platform/service/service_dispatcher.h"

// The service run under the service manager (systemd): run() hands the
// calling thread to the dispatcher; the service-main routine reports the
// start, makes the object the console handler's target, runs win_fg::run()
// on the worker thread and reports running; the stop control
// (SIGTERM) or a console event runs the stop sequence, which calls the stop
// function, joins the worker and reports stopped. Status reports go to
// systemd, start, stop and error entries to the journal.
class win_service : public win_fg {
public:
    win_service(std::u16string name, std::function<void()> start, std::function<void()> stop);

    // Joins the worker when it is still joinable.
    ~win_service() override;

    // False at once when the process was not started by the service
    // manager; otherwise true once the service has reported stopped.
    bool run() override;

    // The stop sequence; serialised by the stop lock.
    void stop() override;

    // The exit code of the last status report: non-zero when the worker
    // ended with an error.
    uint32_t exit_code() const;

private:
    static void service_main();
    static void control_handler(uint32_t control);

    void start_sequence();
    void run_worker();
    void report(uint32_t state, uint32_t check_point, uint32_t exit_code = 0);
    void write_event(uint16_t type, const std::u16string& message) const;

    platform::service_status status;
    platform::service_status_handle status_handle;
    std::thread worker;
    std::mutex stop_lock;             // one start or stop sequence at a time
    mutable std::mutex status_mutex;  // guards status and start_reported
    std::condition_variable start_done;
    bool start_reported = false;  // the start sequence has made its last report
};
