// tracyard-write: writes each line of its input as one trace row. Without
// --join it starts a logger for a new ring and, when the input ends, waits
// until the logger has saved every row and ended.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>

#include "platform/filesystem/filesystem.h"
#include "platform/process/process.h"
#include "tracyard/write/write_options.h"
#include "tracyard/writer/trace_writer.h"

namespace {

using namespace tracyard;

// Prints the reason after the program name and returns 1, the exit status of every failure.
int fail(const std::string& reason) {
    std::fprintf(stderr, "tracyard-write: %s\n", reason.c_str());
    return 1;
}

platform::result<trace_writer> open_writer(const write_options& options) {
    // When no instance is given, the process id serves.
    const auto instance = options.instance.value_or(static_cast<std::uint32_t>(::getpid()));
    // A ring to join wins over a named logger; with neither, the logger is looked for as Tracyard
    // beside this program.
    if (options.join_ring)
        return trace_writer::join(*options.join_ring, instance, options.log_path);
    if (options.logger)
        return trace_writer::start(*options.logger, instance, options.log_path);
    const auto folder = platform::own_program_folder();
    if (!folder.ok())
        return folder.error();
    const std::string beside = folder.value() + "/Tracyard";
    return trace_writer::start(beside, instance, options.log_path);
}

platform::result<void, std::string> write_rows(std::istream& in, const write_options& options, trace_writer& writer) {
    // Stops at the first line that fails to parse or write and returns its error text; the rows
    // before it have already been handed to the writer.
    for (std::string line; std::getline(in, line);) {
        const auto row = parse_input_line(line, options.numbered);
        if (!row.ok())
            return row.error();
        const auto written = row.value().sequence ? writer.write_numbered(*row.value().sequence, row.value().text)
                                                  : writer.write(row.value().text);
        if (!written.ok())
            return written.error().text();
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) try {
    const auto options = parse_write_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.ok())
        return fail(options.error());

    // Held outside the block so that the logger can be waited for after the writer is gone.
    std::optional<pid_t> logger;
    {
        auto writer = open_writer(options.value());
        if (!writer.ok())
            return fail(writer.error().text());
        logger = writer.value().logger_pid();

        // Opened only when an input file is named; otherwise the rows come from standard input.
        std::ifstream file;
        if (options.value().input) {
            file.open(*options.value().input);
            if (!file)
                return fail("cannot read " + *options.value().input);
        }
        const auto written = write_rows(options.value().input ? file : std::cin, options.value(), writer.value());
        if (!written.ok())
            return fail(written.error());
    }  // the writer ends here: the logger saves the rest and ends

    // Waits only when the writer reported a logger pid; a nonzero exit status from the logger
    // makes this program fail too.
    if (logger) {
        const auto status = platform::wait_for_exit(*logger);
        if (!status.ok())
            return fail(status.error().text());
        if (status.value() != 0)
            return fail("the logger ended with status " + std::to_string(status.value()));
    }
    return 0;
} catch (const std::exception& e) {
    // Any std::exception escaping the body is reported through fail() with its message.
    return fail(e.what());
}
