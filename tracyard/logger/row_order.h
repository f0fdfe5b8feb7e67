#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/result/result.h"
#include "tracyard/logger/trace_log.h"

namespace tracyard {

// Puts rows into the log in the order of their numbers: early rows wait in
// pending_rows until the gap before them fills (or 100 of them pile up),
// late rows go out at once between two notices, and gaps that never fill
// are reported.
class row_order {
public:
    platform::result<void> output(std::int32_t sequence, std::u16string_view text, trace_log& log);

    // Writes every held row, reporting the gaps before them.
    platform::result<void> flush_all(trace_log& log);

private:
    enum class flush_mode {
        in_order,
        all
    };
    platform::result<void> flush(flush_mode mode, trace_log& log);

    std::int64_t last_written_ = 0;
    std::map<std::int32_t, std::u16string> pending_rows_;
};

}  // namespace tracyard
