/*
 * Sends the log path to the logger's window socket as a copy-data message and reads back the
 * logger's answer. It can also check whether anything still listens there. Failed connections are
 * retried every millisecond while the socket is missing, refuses or is busy, until the patience
 * deadline passes.
 */
#include "tracyard/writer/logger_link.h"

#include <cerrno>
#include <thread>

#include "platform/seqpacket/seqpacket.h"
#include "platform/text/utf.h"
#include "tracyard/ring/copy_data.h"

namespace tracyard {
namespace {

using platform::seqpacket_connection;

bool nobody_listens(const platform::sys_error& error) {
    // A missing socket file or a refused connection both mean there is no listener: the logger has
    // either not started yet or has ended.
    return error.code == ENOENT || error.code == ECONNREFUSED;
}

platform::result<seqpacket_connection> connect_patiently(const std::string& window_path,
                                                         std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        auto connection = seqpacket_connection::connect(window_path);
        if (connection.ok())
            return connection;
        const bool retry = nobody_listens(connection.error()) || connection.error().code == EAGAIN;
        // The deadline is checked only after an attempt, so zero patience still makes exactly one
        // try.
        if (!retry || std::chrono::steady_clock::now() >= deadline)
            return connection.error();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

platform::result<std::int32_t> send_log_path(const std::string& window_path, const std::string& log_path,
                                             std::chrono::milliseconds patience) {
    auto connection = connect_patiently(window_path, patience);
    if (!connection.ok())
        return connection.error();
    if (auto sent = connection.value().send(encode_copy_data(platform::to_utf16(log_path))); !sent.ok())
        return sent.error();
    const auto reply = connection.value().receive(16, seqpacket_connection::blocking::wait);
    if (!reply.ok())
        return reply.error();
    // A reply that holds nothing or does not decode becomes an error with code 0.
    const auto answer = reply.value() ? decode_answer(*reply.value()) : std::nullopt;
    if (!answer)
        return platform::sys_error{"recv(" + window_path + ")", 0, "the logger gave no answer"};
    return *answer;
}

bool logger_alive(const std::string& window_path) {
    const auto connection = seqpacket_connection::connect(window_path);
    // Any other connect error, such as EAGAIN, counts as alive, so a waiting writer gives up only
    // when there is clearly no listener.
    return connection.ok() || !nobody_listens(connection.error());
}

}  // namespace tracyard
