/*
 * Tests url_encode and usage_event. usage_event builds a payload separated by bars from the
 * settings key, the build word, a property id and the name/value pairs added to it, and sends that
 * payload as one argument to the Analytics collector in the install folder. Construction decides
 * whether collection is on, reading a CollectData policy before the AnalyticsEnabled setting and
 * possibly writing the user's setting; when collection is off, collector_path and payload stay
 * empty. UsageEventTest moves InstallPath from the machine hive to the user hive, and send is
 * checked against a 1039-character command-line limit.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "ConvUtils/url_encode.h"
#include "ConvUtils/usage_event.h"
#include "tests/ConvUtils/conversions/conversion_fixture.h"
#include "tests/support/read_lines.h"

namespace {

using platform::registry_hive;

constexpr const char16_t* settings = u"Software\\Zentrik\\PDF\\V1";
constexpr const char16_t* policy = u"Software\\Policies\\Zentrik\\Lumadoc 5.1\\Preferences";

// Only units above 127 and blanks are encoded: a percent sign and the unit's uppercase hex with no
// padding, so the euro sign becomes four digits and 0x80 becomes two. ASCII punctuation, percent
// signs and a tab pass unchanged, and a character beyond the BMP gives two codes, one per UTF-16
// unit.
TEST(UrlEncode, EncodesHighUnitsAndBlanksOnly) {
    const struct {
        const char* name;
        std::u16string text;
        std::u16string encoded;
    } cases[] = {
        {"e acute", u"Caf\u00e9", u"Caf%E9"},
        {"blank", u"a b", u"a%20b"},
        {"euro sign", u"\u20ac", u"%20AC"},
        {"bar, percent, backslash, colon stay", u"|%\\:", u"|%\\:"},
        {"a unit below 16 is not padded, one of 128 is two digits", u"\u0080\t", u"%80\t"},
        {"a surrogate pair is two units", u"\U0001F600", u"%D83D%DE00"},
        {"empty", u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(url_encode(c.text), c.encoded);
    }
}

class UsageEventTest : public ConversionFixture {
protected:
    // Clearing the machine value and storing the folder only in the user hive means the collector
    // path must come from the user's key.
    void SetUp() override {
        ConversionFixture::SetUp();
        registry_.store(registry_hive::local_machine, settings, u"InstallPath", std::nullopt);
        registry_.store(registry_hive::current_user, settings, u"InstallPath",
                        platform::text_value(platform::to_utf16(install_)));
    }

    void write_build_id(const std::string& text) { std::ofstream(install_ + "Build.id") << text; }

    // The arguments the collector got, once it has written them.
    std::vector<std::string> collector_arguments() {
        // Polls about five seconds for the closing "--", since send returns before the collector
        // has written its arguments.
        for (int i = 0; i < 500 && !helper_log().ends_with("--\n"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return read_lines(helper_log_);
    }
};

// A policy of 0 or 1 decides, the machine's before the user's; otherwise AnalyticsEnabled decides,
// where only 1 is on and the machine's value is read before the user's. When nothing is stored,
// collection is on and the user setting is written as 1. A policy of 0xFFFFFFFF also ends with
// collection on and the user setting written, even though the machine setting is 0. A deciding
// policy writes nothing.
TEST_F(UsageEventTest, PolicyDecidesThenTheSettingAndOnlyOneSwitchesOn) {
    using value = std::optional<platform::registry_value>;
    const value none;
    const struct {
        const char* name;
        value machine_policy, user_policy, machine_setting, user_setting;
        bool on;
        value user_setting_after;
    } cases[] = {
        {"policy 0 in the machine beats the setting 1", platform::dword_value(0), none, platform::dword_value(1), none,
         false, none},
        {"policy 1 beats the setting 0", platform::dword_value(1), none, platform::dword_value(0), none, true, none},
        {"the machine's policy before the user's", platform::dword_value(1), platform::dword_value(0), none, none, true,
         none},
        {"the user's policy when the machine has none", none, platform::dword_value(0), none, platform::dword_value(1),
         false, platform::dword_value(1)},
        {"setting 2 is off", none, none, none, platform::dword_value(2), false, platform::dword_value(2)},
        {"the machine's setting before the user's", none, none, platform::dword_value(0), platform::dword_value(1),
         false, platform::dword_value(1)},
        {"the user's setting 1", none, none, none, platform::dword_value(1), true, platform::dword_value(1)},
        {"nothing stored: on, and the setting is written", none, none, none, none, true, platform::dword_value(1)},
        {"policy 0xFFFFFFFF counts as undecided", platform::dword_value(0xFFFFFFFF), none, platform::dword_value(0),
         none, true, platform::dword_value(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        registry_.store(registry_hive::local_machine, policy, u"CollectData", c.machine_policy);
        registry_.store(registry_hive::current_user, policy, u"CollectData", c.user_policy);
        registry_.store(registry_hive::local_machine, settings, u"AnalyticsEnabled", c.machine_setting);
        registry_.store(registry_hive::current_user, settings, u"AnalyticsEnabled", c.user_setting);

        // Construction alone reads the policy and settings and may write the user's
        // AnalyticsEnabled; the key passed in is the settings path.
        const usage_event event(settings, u"UA-1-2");
        EXPECT_EQ(event.collector_path.empty(), !c.on);
        EXPECT_EQ(event.payload.empty(), !c.on);

        // The user's setting as expected; the machine's never touched.
        for (const auto& [hive, expected] : {std::pair{registry_hive::current_user, c.user_setting_after},
                                             std::pair{registry_hive::local_machine, c.machine_setting}}) {
            const auto key = platform::registry_key::open(hive, settings);
            ASSERT_TRUE(key.ok());
            const auto stored = key.value().value(u"AnalyticsEnabled");
            // ok() must match presence: a missing value reads as a failure, and a present one must
            // match the expected type and data.
            ASSERT_EQ(stored.ok(), expected.has_value());
            if (stored.ok()) {
                EXPECT_EQ(stored.value().type, expected->type);
                EXPECT_EQ(stored.value().data, expected->data);
            }
        }
    }
}

// The build field is the first whitespace-separated word of Build.id in the install folder, cut to
// 259 characters and URL-encoded. With no file or no word the field is empty, but both of its bars
// stay.
TEST_F(UsageEventTest, BuildIsTheFirstWordOfBuildId) {
    const struct {
        const char* name;
        std::optional<std::string> file;
        std::string build;
    } cases[] = {
        {"leading blank lines", std::string("\n\n  \t\n  5.1.2.345  \nnext\n"), "5.1.2.345"},
        {"several words", std::string("abc def"), "abc"},
        {"no file", std::nullopt, ""},
        {"only blanks", std::string(" \n \n"), ""},
        {"a word longer than 259 characters", std::string(300, 'w'), std::string(259, 'w')},
        {"characters beyond ASCII are encoded", std::string("v\xC3\xA9 1"), "v%E9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(install_ + "Build.id");
        if (c.file)
            write_build_id(*c.file);
        const usage_event event(settings, u"UA-1-2");
        EXPECT_EQ(platform::to_utf8(event.payload), "Software\\Zentrik\\PDF\\V1|" + c.build + "|UA-1-2");
    }
}

TEST_F(UsageEventTest, TheCollectorGetsEachEventAsOneArgument) {
    write_build_id("\n\n5.1.2.345\n");
    const std::string create_pdf =
        "Software\\Zentrik\\PDF\\V1|5.1.2.345|UA-0000000-1|ec|iManage%2010|ea|iManage10:%20Create%20PDF|el|From%20DMS";
    const std::string convert_assistant =
        "Software\\Zentrik\\PDF\\V1|5.1.2.345|UA-0000000-1|ec|iManage%2010|ea|Open|el|Convert%20Assistant";
    const struct {
        const char* name;
        std::u16string action;
        std::u16string label;
        std::string payload;
    } cases[] = {
        {"create PDF", u"iManage10: Create PDF", u"From DMS", create_pdf},
        {"convert with the assistant", u"Open", u"Convert Assistant", convert_assistant},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(helper_log_);
        // With no AnalyticsPropertyId stored, the id comes out as UA-0000000-1, as the expected
        // payloads show.
        usage_event event(settings, analytics_property_id(settings));
        event.add(u"ec", u"iManage 10");
        // The name is trimmed, so " ea\t" is added as ea.
        event.add(u" ea\t", c.action);
        event.add(u"el", c.label);
        // A value of blanks only, like an empty name on the next line, adds nothing to the
        // payload.
        event.add(u"none", u"  ");  // blank only: nothing
        event.add(u"", u"value");
        EXPECT_EQ(platform::to_utf8(event.collector_path), install_ + "Analytics");
        EXPECT_EQ(platform::to_utf8(event.payload), c.payload);
        event.send();
        // The whole payload, bars and encoded blanks included, reaches the collector as a single
        // argument.
        EXPECT_EQ(collector_arguments(), (std::vector<std::string>{c.payload, "--"}));
    }
}

// A stored AnalyticsPropertyId is returned as is. When the first constructor argument is a
// collector path instead of the settings key, no policy is read, so CollectData 0 does not switch
// it off, and the payload opens with X and an empty build field.
TEST_F(UsageEventTest, DirectFormAndAConfiguredPropertyIdentifier) {
    registry_.store(registry_hive::current_user, settings, u"AnalyticsPropertyId",
                    platform::text_value(u"UA-7654321-9"));
    EXPECT_EQ(analytics_property_id(settings), u"UA-7654321-9");

    // No policy read, nothing written; the key is the collector.
    registry_.store(registry_hive::local_machine, policy, u"CollectData", platform::dword_value(0));
    const std::u16string collector = platform::to_utf16(install_) + u"ANALYTICS";
    usage_event event(collector, u"UA-7654321-9");
    event.add(u"ec", u"x y");
    EXPECT_EQ(event.collector_path, collector);
    EXPECT_EQ(event.payload, u"X||UA-7654321-9|ec|x%20y");
}

TEST_F(UsageEventTest, ACommandLineThatWouldNotFitIsNotSent) {
    usage_event event(settings, u"UA-1-2");
    // "<install>Analytics" in quotes, a blank and the payload: make it 1040.
    const size_t room = 1039 - (install_.size() + 9 + 3) - event.payload.size() - 4;
    event.add(u"el", std::u16string(room + 1, u'v'));
    event.send();
    // Waits 200 ms so a collector that was wrongly started would have written its log before the
    // absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(helper_log_));
    EXPECT_NE(diag_text().find("ERROR: usage_event::send() command line longer than 1039 characters"),
              std::string::npos);

    // Dropping one character brings the line to exactly 1039, which is still sent, so the limit
    // includes 1039.
    event.payload.resize(event.payload.size() - 1);  // now exactly 1039
    event.send();
    EXPECT_EQ(collector_arguments().size(), 2u);
}

}  // namespace
