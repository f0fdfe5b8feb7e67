#pragma once

#include <functional>
#include <string>
#include <utility>

// Something that runs until it is told to stop.
class service {
public:
    virtual ~service() = default;

    // Runs the service; what the result means is the subclass's.
    virtual bool run() = 0;
};

// A service made of a name and two functions: `start_` does the work and
// returns only when the work has ended, `stop_` makes `start_` return.
class service_base : public service {
public:
    service_base(std::u16string name, std::function<void()> start, std::function<void()> stop)
        : name_(std::move(name)), start_(std::move(start)), stop_(std::move(stop)) {}

    virtual void stop() { stop_(); }

protected:
    std::u16string name_;  // the service name, also the event source name
    std::function<void()> start_;
    std::function<void()> stop_;
};
