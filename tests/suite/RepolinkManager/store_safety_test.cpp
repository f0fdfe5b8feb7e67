// Nothing lost: upload loops killed at random points, and two loops at
// once, through the real connector in separate processes.
#include <signal.h>
#include <time.h>

#include <filesystem>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "platform/process/process.h"
#include "suite/RepolinkManager/local_dms/store.h"
#include "tests/suite/RepolinkManager/store_fixture.h"
#include "tests/support/read_lines.h"
#include "tests/support/run_captured.h"

namespace {

class StoreSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The library the loops store into.
        auto opened = local_dms::store::open(store_.store_path());
        ASSERT_TRUE(opened.ok());
        auto seed = opened.value().add_document("LOOP", {store_.file("seed.txt", "seed"), {"seed", "txt"}, ""}, "",
                                                std::nullopt, true);
        ASSERT_TRUE(seed.ok());
    }

    pid_t start_loop(int count, const std::string& ids) {
        auto pid = platform::spawn({UPLOAD_LOOP_PATH, REPOLINK_MANAGER_PATH, store_.store_path(), "LOOP",
                                    std::to_string(count), store_.folder(), ids});
        EXPECT_TRUE(pid.ok());
        return pid.ok() ? pid.value() : -1;
    }

    void expect_check_passes() {
        const captured_run check = run_captured({ZDMS_PATH, "check", store_.store_path()}, store_.folder());
        EXPECT_EQ(check.status, 0) << check.out << check.err;
    }

    // Every id a loop reported is in the store, and no number is used twice.
    void expect_all_stored(const std::vector<std::string>& ids) {
        auto opened = local_dms::store::open(store_.store_path());
        ASSERT_TRUE(opened.ok());
        for (const std::string& id : ids) {
            auto parsed = local_dms::parse_document_id(id);
            ASSERT_TRUE(parsed.ok()) << id;
            EXPECT_TRUE(opened.value().find(parsed.value()).ok()) << id;
        }
        EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    }

    store_fixture store_;
};

TEST_F(StoreSafetyTest, LoopKilledAtRandomPointsLeavesASoundStore) {
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> delay_us(0, 40000);
    const std::string ids = store_.folder() + "/ids";
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const size_t stored_before = read_lines(ids).size();
        const pid_t loop = start_loop(100000, ids);
        ASSERT_GT(loop, 0);
        // Once the loop is uploading (however slowly the machine starts it),
        // anywhere within the next few uploads.
        for (int waited_ms = 0; read_lines(ids).size() == stored_before && waited_ms < 30000; ++waited_ms) {
            const timespec one_ms{0, 1000000};
            ::nanosleep(&one_ms, nullptr);
        }
        const timespec delay{0, delay_us(random) * 1000};
        ::nanosleep(&delay, nullptr);
        ::kill(loop, SIGKILL);
        auto status = platform::wait_for_exit(loop);
        ASSERT_TRUE(status.ok());
        EXPECT_EQ(status.value(), 128 + SIGKILL);
        expect_check_passes();
    }
    // The next upload clears what the killed ones left in content/.
    const pid_t last = start_loop(1, ids);
    ASSERT_GT(last, 0);
    auto status = platform::wait_for_exit(last);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.value(), 0);
    for (const auto& entry : std::filesystem::directory_iterator(store_.store_path() + "/content"))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".upload-")) << entry.path();

    const std::vector<std::string> stored = read_lines(ids);
    EXPECT_GE(stored.size(), 9u);
    expect_all_stored(stored);
}

TEST_F(StoreSafetyTest, TwoLoopsAtOnceGetDistinctNumbersAndStoreAll) {
    const std::string first_ids = store_.folder() + "/first", second_ids = store_.folder() + "/second";
    const pid_t first = start_loop(200, first_ids);
    const pid_t second = start_loop(200, second_ids);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    for (const pid_t loop : {first, second}) {
        auto status = platform::wait_for_exit(loop);
        ASSERT_TRUE(status.ok());
        EXPECT_EQ(status.value(), 0);
    }
    std::vector<std::string> ids = read_lines(first_ids);
    const std::vector<std::string> second_list = read_lines(second_ids);
    EXPECT_EQ(ids.size(), 200u);
    EXPECT_EQ(second_list.size(), 200u);
    ids.insert(ids.end(), second_list.begin(), second_list.end());
    expect_all_stored(ids);
    EXPECT_EQ(snapshot_of(store_.store_path()).ids.size(), 401u);  // with the seed
    expect_check_passes();
}

}  // namespace
