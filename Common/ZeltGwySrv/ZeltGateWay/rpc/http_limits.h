#pragma once

#include <chrono>
#include <cstddef>

// What the gateway allows one client, so that a hostile or careless one
// can hold neither a connection, nor memory, nor the server for long.
struct http_limits {
    // A request head must arrive within this (from the connection's start
    // for its first request, from the first byte for later ones); a body
    // gets as long again from the end of its head.
    std::chrono::seconds head_timeout{20};
    // A kept-alive connection with no new request for this long is closed;
    // so is one whose client reads no answer bytes for this long.
    std::chrono::seconds idle_timeout{60};
    // Connections open at once; further ones are closed as soon as they
    // are accepted.
    std::size_t max_connections = 512;
    // Largest request body; a larger one is answered "413".
    std::size_t max_body_bytes = std::size_t{16} << 20;
    // Largest line of a head, and whole head (or chunk trailer); a larger
    // one is answered "431".
    std::size_t max_line_bytes = std::size_t{8} << 10;
    std::size_t max_head_bytes = std::size_t{64} << 10;
};

// The gateway's limits: the defaults above, changed by REG_DWORD values
// under the gateway's key (0 or a missing value keeps the default):
// "HeadTimeoutSeconds", "IdleTimeoutSeconds", "MaxConnections",
// "MaxBodyBytes". Connections are capped at half the process's descriptor
// limit too, whatever "MaxConnections" says, so that the server always has
// descriptors left for its own files.
http_limits gateway_http_limits();
