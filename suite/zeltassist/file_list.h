#pragma once

#include <string>
#include <vector>

#include "platform/result/result.h"

// The list file the gateway hands the convert assistant: UTF-16LE text
// (with or without the byte-order mark; UTF-8 is read too, for lists made
// by hand) holding {"files":[path, ...]}, one string per document, "" for
// one that could not be fetched. Gives the paths in order (UTF-8), or why
// the file cannot be read as such a list.
platform::result<std::vector<std::string>, std::string> read_file_list(const std::string& path);
