#include "suite/drennet/resident_client.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/fd/unique_fd.h"
#include "platform/filesystem/filesystem.h"
#include "platform/poll/wait_readable.h"
#include "platform/process/process.h"
#include "platform/seqpacket/seqpacket.h"
#include "suite/conversion/converter_location.h"
#include "suite/conversion/converter_protocol.h"
#include "suite/conversion/converter_settings.h"
#include "suite/conversion/last_said.h"
#include "suite/conversion/convert_policy.h"

namespace {

using namespace std::chrono_literals;
using connection = platform::seqpacket_connection;
using clock_type = std::chrono::steady_clock;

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

// Starts drennet-server and waits until it accepts connections, until
// `until` at the latest.
platform::result<connection, std::string> start_server(const converter_location& where, clock_type::time_point until) {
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
    until = std::min(until, clock_type::now() + start_limit);
    for (;;) {
        auto connected = connection::connect(where.socket);
        if (connected.ok())
            return std::move(connected.value());
        int status = 0;
        if (::waitpid(pid.value(), &status, WNOHANG) == pid.value()) {
            const std::string said = last_said(where.log);
            return program + " ended at its start" + (said.empty() ? std::string() : ": " + said);
        }
        if (clock_type::now() > until)
            return program + " did not listen on " + where.socket + " in time";
        std::this_thread::sleep_for(5ms);
    }
}

// A connection to the socket's server unless that is `ended` (a server
// that ended before it answered us): a server killed a moment ago may still
// accept while it goes; its successor comes once it has gone.
platform::result<connection> connect_past(const std::string& socket, pid_t ended, clock_type::time_point until) {
    for (;;) {
        auto connected = connection::connect(socket);
        if (!connected.ok() || ended == 0)
            return connected;
        const auto peer = connected.value().peer_pid();
        if (!peer.ok() || peer.value() != ended)
            return connected;
        if (clock_type::now() > until)
            return platform::sys_error{"connect(" + socket + ")", ETIMEDOUT, {}};
        std::this_thread::sleep_for(5ms);
    }
}

// A connection to the running server (not `ended`), which is started
// first when none runs.
platform::result<connection, std::string> connect_or_start(const converter_location& where,
                                                           clock_type::time_point until, pid_t ended = 0) {
    auto connected = connect_past(where.socket, ended, until);
    if (connected.ok())
        return std::move(connected.value());
    if (!nobody_listens(connected.error()))
        return connected.error().text();
    auto lock = take_start_lock(where);
    if (!lock.ok())
        return lock.error().text();
    // Another drennet may have started one while this one waited for the lock.
    connected = connect_past(where.socket, ended, until);
    if (connected.ok())
        return std::move(connected.value());
    if (!nobody_listens(connected.error()))
        return connected.error().text();
    return start_server(where, until);
}

// What became of one request.
struct reply {
    enum class kind {
        answered,
        server_ended,  // before it answered: it converted nothing for us
        too_late,      // the deadline came first
    } how;
    std::string answer;
    pid_t server = 0;
};

// One request and its answer, waited for until `deadline`, from a server
// other than `ended`.
platform::result<reply, std::string> ask(const converter_location& where, const std::string& request,
                                         clock_type::time_point deadline, pid_t ended) {
    auto server = connect_or_start(where, deadline, ended);
    if (!server.ok())
        return server.error();
    const pid_t pid = server.value().peer_pid().value_or(0);
    if (auto sent = server.value().send(request); !sent.ok())
        return reply{reply::kind::server_ended, {}, pid};
    std::vector<bool> ready{false};
    // Again after a signal cut the wait short.
    for (auto now = clock_type::now(); !ready[0] && now < deadline; now = clock_type::now())
        platform::wait_readable({server.value().fd()}, deadline - now, ready);
    if (!ready[0])
        return reply{reply::kind::too_late, {}, pid};  // our connection closes: the server stops working for us
    auto answer = server.value().receive(converter_packet_limit, connection::blocking::dont_wait);
    // A server that died before it took our connection resets it.
    if (!answer.ok() && answer.error().code == ECONNRESET)
        return reply{reply::kind::server_ended, {}, pid};
    if (!answer.ok())
        return answer.error().text();
    if (!answer.value())
        return reply{reply::kind::server_ended, {}, pid};
    return reply{reply::kind::answered, std::move(*answer.value()), pid};
}

}  // namespace

bool resident_wanted() {
    const char* office = std::getenv("DRENNET_SOFFICE");
    return !(office && *office) && read_converter_settings().resident;
}

platform::result<std::string, drennet_outcome> convert_resident(const std::string& source, const std::string& work,
                                                                std::chrono::steady_clock::time_point deadline) {
    auto where = find_converter_location();
    if (!where.ok())
        return no_converter(where.error().text());
    const std::string output = work + "/converted.pdf";
    const std::string request = encode_convert_request({source, output});
    // A server that ends between our connect and its answer (idle exit, or
    // killed) has not converted anything for us: the second try goes to
    // the next server, started anew when none runs.
    pid_t ended = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto answer = ask(where.value(), request, deadline, ended);
        if (!answer.ok())
            return no_converter(answer.error());
        if (answer.value().how == reply::kind::server_ended) {
            ended = answer.value().server;
            continue;
        }
        if (answer.value().how == reply::kind::too_late)
            return drennet_outcome{drennet_no_office, "LibreOffice did not finish " + source + " within " +
                                                          std::to_string(convert_timeout().count()) + " s"};
        const auto outcome = decode_outcome(answer.value().answer);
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
    auto server = connect_or_start(where.value(), clock_type::now() + start_limit);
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
