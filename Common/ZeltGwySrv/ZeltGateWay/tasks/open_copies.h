#pragma once

#include "platform/folder/temp_folder.h"
#include "platform/result/result.h"

// Where the PDFs a person chose to Open stay after their run: a folder per
// run in "open/" in the per-user temporary folder. The viewer may read them
// at any time after the run, so no run removes its own; each link run
// removes those that are older than a day.

// A new folder in open/ for one run's copies, removed by its owner unless
// kept (platform::temp_folder).
platform::result<platform::temp_folder> create_open_copies_folder();

// Removes every entry of open/ last changed more than 24 hours ago.
void remove_old_open_copies();
