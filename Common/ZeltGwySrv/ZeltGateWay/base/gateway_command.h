#pragma once

#include <cstdint>

// What a request asks the gateway to do with its documents. The numbers are
// the RPC interface's Command values; the RPC handler checks them against the
// generated ones, so the URL road needs no RPC code.
enum class gateway_command : int32_t {
    create_pdf = 0,
    convert_with_assistant = 1,
};
