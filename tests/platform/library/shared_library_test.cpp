/*
 * Tests platform::shared_library. open loads a library by path, function<T> looks up an export as
 * a typed pointer or null, and the library stays mapped until its last owner lets go.
 * library_mapped tells whether the fixture file is mapped in this process, so the unload can be
 * seen.
 */
#include "platform/library/shared_library.h"

#include <gtest/gtest.h>

#include "tests/support/library_mapped.h"

namespace {

TEST(SharedLibrary, FindsExportsAndUnloadsWithItsLastOwner) {
    // Precondition: the fixture must not be loaded yet, or the final unmapped check would prove
    // nothing.
    ASSERT_FALSE(library_mapped(LIBRARY_FIXTURE_PATH));
    {
        auto opened = platform::shared_library::open(LIBRARY_FIXTURE_PATH);
        ASSERT_TRUE(opened.ok()) << opened.error().text();
        platform::shared_library library = std::move(opened.value());
        ASSERT_TRUE(library.loaded());
        EXPECT_EQ(library.file(), LIBRARY_FIXTURE_PATH);
        auto* answer = library.function<int()>("fixture_answer");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        EXPECT_EQ(library.function<int()>("no_such_export"), nullptr);

        platform::shared_library moved = std::move(library);
        // The moved-from object is empty and answers lookups with null, while the library stays
        // mapped through moved.
        EXPECT_FALSE(library.loaded());
        EXPECT_EQ(library.file(), "");
        EXPECT_EQ(library.function<int()>("fixture_answer"), nullptr);
        EXPECT_TRUE(library_mapped(LIBRARY_FIXTURE_PATH));
        moved = platform::shared_library();  // assigning over frees it
        EXPECT_FALSE(library_mapped(LIBRARY_FIXTURE_PATH));
    }
}

TEST(SharedLibrary, MissingFileIsAnErrorWithTheLoadersText) {
    auto opened = platform::shared_library::open(::testing::TempDir() + "no-such-library.so");
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().text().find("dlopen("), std::string::npos);
    EXPECT_NE(opened.error().text().find("no-such-library.so"), std::string::npos);
    // detail carries the loader's own message.
    EXPECT_FALSE(opened.error().detail.empty());
}

}  // namespace
