// The gateway's DMS_connector_handler over the real RepolinkManager.so,
// found beside this test program as the gateway finds it beside itself:
// the road a create-PDF request takes, against a LocalDMS store.
#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "Common/ZeltGwySrv/ZeltGateWay/dms/DMS_connector_handler.h"
#include "platform/text/utf.h"
#include "suite/RepolinkManager/local_dms/store.h"
#include "tests/support/temp_registry.h"
#include "tests/suite/RepolinkManager/manager_library.h"
#include "tests/suite/RepolinkManager/store_fixture.h"
#include "tests/support/read_whole_file.h"

namespace {

using platform::to_utf16;

// The same seeded DB!1000.1 letter as the connector tests, plus a temporary registry and a log
// named "road" whose records the tests search.
class HandlerRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CACHE_HOME", (store_.folder() + "/cache").c_str(), 1);
        auto opened = local_dms::store::open(store_.store_path());
        ASSERT_TRUE(opened.ok());
        auto id = opened.value().add_document(
            "DB", {store_.file("Letter.docx", "the letter"), {"Letter", "docx"}, "Clients/7"}, "7", std::nullopt, true);
        ASSERT_TRUE(id.ok());
    }
    void TearDown() override { ::unsetenv("XDG_CACHE_HOME"); }

    // Joins every record the log can hold, from 0 to max_records, into one text for find().
    std::string log_text() const { return log_->text(0, static_cast<int>(simple_log::max_records)); }

    temp_registry registry_;
    store_fixture store_;
    std::shared_ptr<simple_log> log_ = std::make_shared<simple_log>("road");
};

// Follows a request in order: describe the document, download it, read the local copy, save a PDF
// in each mode, then close each result and the download. SAVE_NEW_DOC and SAVE_NEW_DOC_RELATED
// take the next numbers, 1001 and 1002, while SAVE_NEW_VERSION adds version 2 of 1000.
// get_file_info is given "localdms" in lower case and still finds the connector.
TEST_F(HandlerRoadTest, DescribeFetchStoreAndCloseThroughTheRealManager) {
    DMS_connector_handler handler(log_);
    const std::u16string server = to_utf16(store_.store_path());
    const std::u16string ref = to_utf16(reference_json("7", "DB!1000.1", "DB"));

    const auto description = handler.get_file_info(u"localdms", server, ref);
    EXPECT_EQ(description->name, u"Letter");
    EXPECT_EQ(description->extension, u"docx");
    EXPECT_EQ(description->doc_number, u"1000");
    EXPECT_EQ(description->version, u"1");
    EXPECT_EQ(description->folder, u"Clients/7");

    // The download returns the internal id DB!1000.1, under which the local copy is then looked up
    // and later closed.
    const std::u16string internal_id = handler.download_file(u"LocalDMS", server, ref);
    EXPECT_EQ(internal_id, u"DB!1000.1");
    const std::string local = platform::to_utf8(handler.get_localfilename(u"LocalDMS", internal_id));
    EXPECT_TRUE(local.ends_with("/Letter.docx")) << local;
    EXPECT_EQ(read_whole_file(local), "the letter");

    const std::string pdf = store_.file("Letter.pdf", "%PDF-1.4");
    const struct {
        int32_t mode;
        const char16_t* stored;
    } saves[] = {{Repolink::SAVE_NEW_DOC, u"DB!1001.1"},
                 {Repolink::SAVE_NEW_DOC_RELATED, u"DB!1002.1"},
                 {Repolink::SAVE_NEW_VERSION, u"DB!1000.2"}};
    for (const auto& save : saves) {
        // The name from the description plus ".pdf" is the title, so each stored document is named
        // after the original.
        const std::u16string stored = handler.save_file_to_DMS(save.mode, to_utf16(pdf), u"LocalDMS", server,
                                                               description->folder, description->name + u".pdf", ref);
        EXPECT_EQ(stored, save.stored);
        EXPECT_TRUE(handler.close_dms_file(u"LocalDMS", stored));
    }
    EXPECT_TRUE(handler.close_dms_file(u"LocalDMS", internal_id));
    // Closing the download removes its cache copy, and the log must record the close with S_OK.
    EXPECT_FALSE(std::filesystem::exists(local));
    EXPECT_NE(log_text().find("DMS_connector_handler::close_dms_file() -> S_OK"), std::string::npos) << log_text();
}

// A document that is not in the store gives an empty description and an empty download id, not an
// exception. The log line carries the call, its three arguments, 0x80070002 and the system's text
// for it.
TEST_F(HandlerRoadTest, AMissingDocumentIsLoggedWithItsHresult) {
    DMS_connector_handler handler(log_);
    const std::string server = store_.store_path();
    const std::string ref = reference_json("7", "DB!4711.1", "DB");
    const auto description = handler.get_file_info(u"LocalDMS", to_utf16(server), to_utf16(ref));
    EXPECT_TRUE(description->name.empty());
    EXPECT_NE(log_text().find("gwysupport->GetProperties(\"LocalDMS\", \"" + server + "\", \"" + ref +
                              "\") -> 0x80070002 (The system cannot find the file specified.)"),
              std::string::npos)
        << log_text();
    EXPECT_TRUE(handler.download_file(u"LocalDMS", to_utf16(server), to_utf16(ref)).empty());
}

}  // namespace
