#pragma once

#include <string>

#include "platform/fd/unique_fd.h"
#include "platform/result/result.h"

// Where this user's resident converter is found: a private folder (0700),
// "$XDG_RUNTIME_DIR/zentrik/" when there is a runtime folder, else the
// per-user temporary folder "${TMPDIR:-/tmp}/zentrik-<uid>/". It holds the
// socket the server listens on and the lock that lets exactly one start.
struct converter_location {
    std::string folder;  // with its "/" at the end
    std::string socket;  // folder + "drennet.sock"
    std::string lock;    // folder + "drennet.lock"
    std::string log;     // folder + "drennet-server.log": what the server says while it runs
};

// Makes the folder private when it is not yet (make_private_folder).
platform::result<converter_location> find_converter_location();

// Takes the start lock, waiting while another process holds it (a drennet
// starting the server, or the server ending): the lock is a flock, which
// the kernel drops when its holder dies, so the lock of a dead process is
// taken over at once. Released when the descriptor closes.
platform::result<platform::unique_fd> take_start_lock(const converter_location& where);
