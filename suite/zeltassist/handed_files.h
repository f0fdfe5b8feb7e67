#pragma once

#include <string>
#include <vector>

// What the gateway hands the assistant for one run and leaves to it: the
// list file ("ss_..." in the per-user temporary folder) and the folder of
// the copies it lists ("assist-XXXXXX" in that folder). The assistant
// removes both when it closes. A list anywhere else (one made by hand, say)
// and the files it names are the person's own and stay.
struct handed_files {
    std::string list;    // "" when the list file is not one the gateway wrote
    std::string folder;  // "" when the listed files are not in a run folder
};

// The gateway's part of the list file `list` and its `files` ("" for one
// not fetched): a run folder only when every file listed lies in it.
handed_files find_handed_files(const std::string& list, const std::vector<std::string>& files);

// Removes the list file and the run folder with everything in it.
void remove_handed_files(const handed_files& handed);
