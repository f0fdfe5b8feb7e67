#pragma once

#include <cstddef>

// Keeps a shared file mapping from killing the process when its file is cut
// short under it. Touching a mapped page past a file's new end raises
// SIGBUS; for a watched mapping the handler puts zero pages, private to this
// process, in place of the whole mapping and marks it lost, and the touch
// is repeated on them. SIGBUS anywhere else keeps its previous action.
namespace platform::truncation_guard {

struct watch;

// Starts watching `size` bytes at `start` (installing the handler on first
// use); nothing when every watch is taken, and then the mapping is not
// guarded.
watch* start(unsigned char* start, std::size_t size);

// Stops watching; call before the mapping goes.
void stop(watch* w);

// True once the mapping's file was found cut short: what the mapping holds
// from then on is zeros, not the file.
bool lost(const watch* w);

}  // namespace platform::truncation_guard
