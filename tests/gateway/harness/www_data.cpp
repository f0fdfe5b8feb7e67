/*
 * Resolves paths in the www-data folder beside the test program and makes a large file there:
 * ftruncate on a new or emptied file sets its size without writing any bytes, and the destructor
 * unlinks it by the same name.
 */
#include "tests/gateway/harness/www_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fd/unique_fd.h"
#include "platform/filesystem/filesystem.h"

namespace gateway_test {

std::string www_data_path(const std::string& name) {
    return platform::own_program_folder().value() + "/www-data/" + name;
}

// The pid in the name keeps test processes running at once from sharing one file.
large_www_file::large_www_file(std::size_t size) : name_("large-" + std::to_string(::getpid()) + ".bin") {
    platform::unique_fd file(::open(www_data_path(name_).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    EXPECT_TRUE(file.valid());
    EXPECT_EQ(::ftruncate(file.get(), static_cast<off_t>(size)), 0);
}

large_www_file::~large_www_file() {
    ::unlink(www_data_path(name_).c_str());
}

}  // namespace gateway_test
