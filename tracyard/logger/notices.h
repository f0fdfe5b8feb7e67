#pragma once

#include <cstdint>
#include <string>

// The logger's own lines, laid out like rows with zeroed date, time and
// numbers, so that tools reading the log take them in their stride.
namespace tracyard::notices {

std::u16string started();
std::u16string stopped();
std::u16string delayed_before(std::int64_t rows);
std::u16string delayed_after(std::int64_t rows);
std::u16string missing(std::int64_t rows);
std::u16string no_memory();

}  // namespace tracyard::notices
