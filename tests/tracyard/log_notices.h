#pragma once

// For tests: the logger's own lines as its log file holds them (UTF-8, each
// line end "\r\n"), and the byte-order mark that a new log starts with.

#include <string>

inline const std::string bom = "\xEF\xBB\xBF";
inline const std::string started =
    "00/00/00 00:00:00.000 TRC$W 000000/00      ----------- Zov Tracer started -----------\r\n";
inline const std::string stopped =
    "\r\n00/00/00 00:00:00.000 TRC$W 000000/00      ----------- Zov Tracer stopped -----------\r\n";

inline std::string delayed_before(int n) {
    return "00/00/00 00:00:00.000 TRC$W 000000/00      -v-v-v-v-v- Delayed row by " + std::to_string(n) +
           " -v-v-v-v-v-\r\n";
}
inline std::string delayed_after(int n) {
    return "00/00/00 00:00:00.000 TRC$W 000000/00      -^-^-^-^-^- Delayed row by " + std::to_string(n) +
           " -^-^-^-^-^-\r\n";
}
inline std::string missing(int n) {
    return "00/00/00 00:00:00.000 TRC$W 000000/00      -+-+-+-+-+- Missing rows: " + std::to_string(n) +
           " -+-+-+-+-+-\r\n";
}
