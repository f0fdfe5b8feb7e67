#include "tracyard/logger/trace_log.h"

#include "platform/text/utf.h"

namespace tracyard {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::size_t buffer_limit = 64 * 1024;

}  // namespace

platform::result<trace_log> trace_log::open(const std::string& path) {
    std::unique_ptr<std::FILE, closer> file(std::fopen(path.c_str(), "ab"));
    if (!file)
        return platform::last_error("fopen(" + path + ")");
    // Append mode leaves the position undefined until the first write; the
    // end tells whether the file is empty.
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return platform::last_error("fseek(" + path + ")");
    const long size = std::ftell(file.get());
    if (size < 0)
        return platform::last_error("ftell(" + path + ")");
    trace_log log(std::move(file), path);
    if (size == 0)
        log.pending_ = byte_order_mark;
    return log;
}

trace_log::~trace_log() {
    if (file_)
        (void)flush();
}

platform::result<void> trace_log::write(std::u16string_view text) {
    const std::size_t from = pending_.size();
    platform::append_utf8(pending_, text);
    for (auto at = pending_.find('\n', from); at != std::string::npos; at = pending_.find('\n', at + 2))
        pending_.insert(at, 1, '\r');
    if (pending_.size() >= buffer_limit)
        return flush();
    return {};
}

platform::result<void> trace_log::flush() {
    const std::size_t written = std::fwrite(pending_.data(), 1, pending_.size(), file_.get());
    const bool complete = written == pending_.size() && std::fflush(file_.get()) == 0;
    pending_.clear();
    if (!complete)
        return platform::last_error("fwrite(" + path_ + ")");
    return {};
}

platform::result<void> trace_log::close() {
    auto flushed = flush();
    if (std::fclose(file_.release()) != 0 && flushed.ok())
        return platform::last_error("fclose(" + path_ + ")");
    return flushed;
}

}  // namespace tracyard
