#pragma once

#include <chrono>
#include <string>

#include "platform/result/result.h"
#include "suite/drennet/drennet.h"

// drennet's side of the resident converter (drennet-server, beside this
// program): the first drennet that finds no server starts one, under a
// lock so that exactly one starts however many drennet find none at once.

// Converts `source` (an absolute path) to PDF through the user's resident
// converter, starting it when none runs, as convert_with_office does
// without it: returns the path of the PDF made inside the private folder
// `work`, or what went wrong. Waits for the server until `deadline` at the
// latest (the conversion's time-out, counted from drennet's start).
platform::result<std::string, drennet_outcome> convert_resident(const std::string& source, const std::string& work,
                                                                std::chrono::steady_clock::time_point deadline);

// Whether conversions go through the resident converter: unless the
// settings say otherwise ("ResidentConverter"=0) or an office program of
// its own is named ($DRENNET_SOFFICE), which only the cold road runs.
bool resident_wanted();

// Starts the user's resident converter when the settings want one and
// none runs, and returns once it listens (its first worker's office starts
// meanwhile): "" then, or why it could not start.
std::string start_resident();

// What `drennet /status` prints: the running server's workers, documents
// done and memory, or "no converter running".
std::string resident_status();
