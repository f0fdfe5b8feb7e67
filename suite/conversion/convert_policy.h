#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/filelock/slot_lock.h"
#include "platform/result/result.h"

// What every conversion of the suite runs under: drennet's LibreOffice runs
// (cold or resident), the gateway's print runs and its XPS conversions
// alike. The settings are REG_DWORD values under "Software\Zentrik\PDF\V1",
// taken from HKEY_LOCAL_MACHINE when set there, else from
// HKEY_CURRENT_USER. Where 0 would make no sense (no time, no memory, no
// turns) it counts as not set, as does a value of another type.

// The REG_DWORD `name`, the machine's when set, else the user's; nothing
// when neither holds one.
std::optional<uint32_t> conversion_setting(std::u16string_view name);

// conversion_setting(name) when more than 0, else `fallback`.
uint32_t positive_conversion_setting(std::u16string_view name, uint32_t fallback);

// "ConvertTimeoutSeconds": how long one document may take to convert; 180 s
// when not set.
std::chrono::seconds convert_timeout();

// "ConvertMemoryMiB": how much memory the processes of one conversion may
// use together, in MiB; 2048 when not set.
uint32_t convert_memory_mib();

// "MaxConversions": how many conversions of a user run at once, across
// processes; half the processors (at least 1) when not set.
unsigned max_conversions();

// Waits until fewer than max_conversions() conversions of this user run,
// and holds a turn while the returned object lives (its lock files are in
// the per-user temporary folder).
platform::result<platform::held_slot> wait_for_conversion_turn();

// The sandbox program that every LibreOffice run goes through:
// $DRENNET_BWRAP when set (tests point it elsewhere), else /usr/bin/bwrap.
std::string sandbox_program();
