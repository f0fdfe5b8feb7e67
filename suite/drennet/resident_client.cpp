#include "suite/drennet/resident_client.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <thread>

#include "platform/fd/unique_fd.h"
#include "platform/filesystem/filesystem.h"
#include "platform/process/process.h"
#include "platform/seqpacket/seqpacket.h"
#include "suite/drennet-server/converter_location.h"
#include "suite/drennet-server/converter_protocol.h"
#include "suite/drennet-server/converter_settings.h"
#include "suite/drennet-server/last_said.h"

namespace {

using namespace std::chrono_literals;
using connection = platform::seqpacket_connection;

// Starting a server takes milliseconds: it listens before it starts its
// workers.
constexpr auto start_limit = 30s;

drennet_outcome no_converter(const std::string& why) {
    return {drennet_no_office, "the resident converter is not available (" + why +
                                   "); run ZeltGateWay doctor, or set ResidentConverter to 0 to convert without it"};
}

bool nobody_listens(const platform::sys_error& error) {
    return error.code == ENOENT || error.code == ECONNREFUSED;
}

// Starts drennet-server and waits until it accepts connections.
platform::result<connection, std::string> start_server(const converter_location& where) {
    auto folder = platform::own_program_folder();
    if (!folder.ok())
        return folder.error().text();
    const std::string program = folder.value() + "/drennet-server";
    platform::unique_fd log(::open(where.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!log.valid())
        return platform::last_error("open(" + where.log + ")").text();
    // A group of its own: a caller that kills drennet's group at its
    // time-out must not end the server that other conversions share.
    const auto pid =
        platform::spawn({program}, {.new_process_group = true, .stdout_fd = log.get(), .stderr_fd = log.get()});
    if (!pid.ok())
        return pid.error().text();
    const auto until = std::chrono::steady_clock::now() + start_limit;
    for (;;) {
        auto connected = connection::connect(where.socket);
        if (connected.ok())
            return std::move(connected.value());
        int status = 0;
        if (::waitpid(pid.value(), &status, WNOHANG) == pid.value()) {
            const std::string said = last_said(where.log);
            return program + " ended at its start" + (said.empty() ? std::string() : ": " + said);
        }
        if (std::chrono::steady_clock::now() > until)
            return program + " did not listen on " + where.socket + " within " + std::to_string(start_limit.count()) +
                   " s";
        std::this_thread::sleep_for(5ms);
    }
}

// A connection to the running server, which is started first when none runs.
platform::result<connection, std::string> connect_or_start(const converter_location& where) {
    auto connected = connection::connect(where.socket);
    if (connected.ok())
        return std::move(connected.value());
    if (!nobody_listens(connected.error()))
        return connected.error().text();
    auto lock = take_start_lock(where);
    if (!lock.ok())
        return lock.error().text();
    // Another drennet may have started one while this one waited for the lock.
    connected = connection::connect(where.socket);
    if (connected.ok())
        return std::move(connected.value());
    return start_server(where);
}

// One request and its answer; nothing when the server went away first.
platform::result<std::optional<std::string>, std::string> ask(const converter_location& where,
                                                              const std::string& request) {
    auto server = connect_or_start(where);
    if (!server.ok())
        return server.error();
    if (auto sent = server.value().send(request); !sent.ok())
        return std::optional<std::string>();
    auto answer = server.value().receive(converter_packet_limit, connection::blocking::wait);
    if (!answer.ok())
        return answer.error().text();
    return std::move(answer.value());
}

}  // namespace

bool resident_wanted() {
    const char* office = std::getenv("DRENNET_SOFFICE");
    return !(office && *office) && read_converter_settings().resident;
}

platform::result<std::string, drennet_outcome> convert_resident(const std::string& source, const std::string& work) {
    auto where = find_converter_location();
    if (!where.ok())
        return no_converter(where.error().text());
    const std::string output = work + "/converted.pdf";
    const std::string request = encode_convert_request({source, output});
    // A server that ends between our connect and its answer (idle exit, or
    // killed) has not converted anything for us: the second try starts a
    // new one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto answer = ask(where.value(), request);
        if (!answer.ok())
            return no_converter(answer.error());
        if (!answer.value())
            continue;
        const auto outcome = decode_outcome(*answer.value());
        if (outcome && outcome->status == drennet_done)
            return output;
        if (outcome)
            return *outcome;
        return no_converter("an answer drennet does not understand");
    }
    return no_converter("the server ended before it answered");
}

std::string start_resident() {
    if (!resident_wanted())
        return {};
    auto where = find_converter_location();
    if (!where.ok())
        return no_converter(where.error().text()).message;
    auto server = connect_or_start(where.value());
    return server.ok() ? std::string() : no_converter(server.error()).message;
}

std::string resident_status() {
    auto where = find_converter_location();
    if (!where.ok())
        return "no converter running (" + where.error().text() + ")\n";
    auto server = connection::connect(where.value().socket);
    if (!server.ok())
        return "no converter running\n";
    if (!server.value().send(status_request).ok())
        return "no converter running\n";
    auto answer = server.value().receive(converter_packet_limit, connection::blocking::wait);
    if (!answer.ok() || !answer.value())
        return "no converter running\n";
    return *answer.value();
}
