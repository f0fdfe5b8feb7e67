#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace platform {

// Why a call into the system failed, worded for one log line:
//   "open(/etc/zentrik/registry/HKLM.db): Permission denied"
struct sys_error {
    std::string call;    // the call and the argument that identifies it
    int code = 0;        // errno value, 0 when the library has its own text
    std::string detail;  // dlerror(), sqlite3_errmsg() and the like

    std::string text() const { return call + ": " + (detail.empty() ? std::generic_category().message(code) : detail); }
};

// Read errno right after the failing call, before anything else can touch it.
inline sys_error last_error(std::string call) {
    return {std::move(call), errno, {}};
}

// A value, or the reason there is none. Implicit from both, so a function
// can `return fd;` or `return last_error("open(" + path + ")");`.
// T and E must be different types.
template <typename T, typename E = sys_error>
class [[nodiscard]] result {
public:
    result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    const E& error() const { return std::get<1>(state_); }
    // The value, or `fallback` where a failure means "none".
    T value_or(T fallback) const { return ok() ? value() : std::move(fallback); }

private:
    std::variant<T, E> state_;
};

template <typename E>
class [[nodiscard]] result<void, E> {
public:
    result() = default;
    result(E error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    const E& error() const { return *error_; }

private:
    std::optional<E> error_;
};

}  // namespace platform
