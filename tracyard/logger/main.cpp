// Tracyard: drains one trace ring into its log file until no writer of the
// ring is alive any more. Started by a writer with the ring identifier.
#include <string>
#include <vector>

#include "tracyard/logger/logger_window.h"
#include "tracyard/logger/main_loop.h"
#include "tracyard/logger/ring_identifier.h"
#include "tracyard/logger/trace_logger.h"
#include "tracyard/ring/ring_files.h"
#include "tracyard/ring/ring_names.h"
#include "tracyard/ring/trace_folder.h"

namespace {

// Exit status: 0 when the logger ended because its writers had gone or it
// was told to quit, 1 when it could not start or had to stop early.
constexpr int ended = 0;
constexpr int failed = 1;

// The one line a logger that stops early leaves, on its standard error.
int fail(const std::string& why) {
    std::fprintf(stderr, "Tracyard: %s\n", why.c_str());
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tracyard;
    const auto id = parse_ring_identifier(std::vector<std::string>(argv + 1, argv + argc));
    if (!id)
        return fail("the ring identifier is not hexadecimal");

    const auto folder = trace_folder();
    if (!folder.ok())
        return fail(folder.error().text());
    const auto files = ring_files::create(folder.value(), id->text);
    if (!files.ok())
        return fail(files.error().text());
    auto window = logger_window::create(object_path(folder.value(), window_prefix, id->text));
    if (!window.ok())
        return fail(window.error().text());

    trace_logger logger(files.value(), folder.value());
    logger.register_instance(id->instance);
    files.value().reset();

    switch (run_main_loop(logger, window.value())) {
        case logger_end::no_writer_left:
            // Named objects vanish with their last user; files must be removed.
            files.value().remove();
            return ended;
        case logger_end::quit:
            logger.quit();
            return ended;
        case logger_end::failed:
            return fail(logger.failure());
    }
    return failed;
}
