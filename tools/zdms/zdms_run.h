#pragma once

#include <cstdio>
#include <string>

#include "platform/result/result.h"
#include "tools/zdms/zdms_command.h"

// Runs `command` against its store, writing what it shows to `out`:
//   init    nothing
//   add     each new id, one per line, as soon as it is committed
//   list    one line per version: id, a tab, name.extension
//   show    "key: value" lines (id, name, extension, version, folder,
//           customer, author, created, related, size, sha256)
//   export  nothing; the file is complete or not there
//   check   one line per problem, one "left behind: ..." line per file or
//           folder a process that died left, then a summary line
//   url     one line: the zeltgateway: URL
//   trust   with a URL nothing; without, the listed WebDAV collections,
//           one per line
// Fails with a one-line reason (check: when it found problems).
platform::result<void, std::string> run_zdms(const zdms_command& command, std::FILE* out);
