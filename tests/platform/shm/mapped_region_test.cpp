#include "platform/shm/mapped_region.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace {

using platform::mapped_region;

class MappedRegion : public ::testing::Test {
protected:
    temp_folder folder_{"mapped-region"};
    const std::string dir_ = folder_.path();
};

TEST_F(MappedRegion, TwoMappingsOfOneFileShareTheirBytes) {
    const std::string path = dir_ + "/region";
    auto first = mapped_region::open(path, 8192, mapped_region::mode::create_or_open);
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_TRUE(first.value().created());
    EXPECT_EQ(std::filesystem::file_size(path), 8192u);

    auto second = mapped_region::open(path, 8192, mapped_region::mode::open_existing);
    ASSERT_TRUE(second.ok()) << second.error().text();
    EXPECT_FALSE(second.value().created());
    first.value().data()[8191] = 42;
    EXPECT_EQ(second.value().data()[8191], 42);
}

TEST_F(MappedRegion, AFileTooShortOrMissingIsNeverMapped) {
    std::ofstream(dir_ + "/short") << "only a few bytes";
    const struct {
        const char* name;
        std::string path;
        int code;
    } cases[] = {
        {"missing", dir_ + "/missing", ENOENT},
        {"shorter than the region", dir_ + "/short", EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto region = mapped_region::open(c.path, 4096, mapped_region::mode::open_existing);
        ASSERT_FALSE(region.ok());
        EXPECT_EQ(region.error().code, c.code);
    }
}

}  // namespace
