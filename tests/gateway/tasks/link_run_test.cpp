// What a person is told about a link run: the outcome's lines and box text,
// the causes in words, and one run per link.
#include <gtest/gtest.h>
#include <QCoreApplication>

#include <chrono>
#include <thread>

#include "Common/ZeltGwySrv/ZeltGateWay/tasks/failure_cause.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/one_run_per_link.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/run_outcome.h"
#include "Common/ZeltGwySrv/ZeltGateWay/tasks/run_progress.h"
#include "tests/support/temp_folder.h"

namespace {

// error_lines prefixes each failure with "ZeltGateWay: " and joins label and cause with ": ". A
// failure with no label is the cause alone. failure_lines gives the same lines without the prefix,
// but turns the unlabelled one into "The link was not run: …".
TEST(RunOutcome, OneErrorLinePerFailureAndTheBoxNamesWhatWasStoredAllTheSame) {
    run_outcome outcome;
    outcome.add_stored("Alpha (DB!1003.1)", "/t/Alpha.pdf");
    outcome.add_failure("Beta (DB!1001.1)", "not converted: LibreOffice is missing; run ZeltGateWay doctor");
    outcome.add_failure("DB!1999.1", "not found");
    // An empty label stands for the link as a whole failing rather than one of its documents.
    outcome.add_failure("", "the link names no documents");

    EXPECT_TRUE(outcome.has_failures());
    EXPECT_EQ(outcome.error_lines(),
              (std::vector<std::string>{
                  "ZeltGateWay: Beta (DB!1001.1): not converted: LibreOffice is missing; run ZeltGateWay doctor",
                  "ZeltGateWay: DB!1999.1: not found", "ZeltGateWay: the link names no documents"}));
    EXPECT_EQ(outcome.failure_lines(),
              (std::vector<std::string>{
                  "Beta (DB!1001.1): not converted: LibreOffice is missing; run ZeltGateWay doctor",
                  "DB!1999.1: not found", "The link was not run: the link names no documents"}));
    // Only the label goes into the box text, not the stored file "/t/Alpha.pdf", and there is one
    // label per line under the heading.
    EXPECT_EQ(outcome.stored_all_the_same(), "Stored all the same:\nAlpha (DB!1003.1)");
}

// stored_text is empty while nothing is stored, then has one label per line with no trailing
// newline. A path given as the label appears unchanged.
TEST(RunOutcome, StoredPdfsOnePerLine) {
    run_outcome outcome;
    EXPECT_EQ(outcome.stored_text(), "");
    outcome.add_stored("Alpha (DB!1003.1)", "/a");
    outcome.add_stored("/home/me/Beta.pdf", "/home/me/Beta.pdf");
    EXPECT_FALSE(outcome.has_failures());
    EXPECT_EQ(outcome.stored_text(), "Alpha (DB!1003.1)\n/home/me/Beta.pdf");
}

TEST(FailureCause, DmsFailuresInWordsWithTheNextStep) {
    const struct {
        dms_failure failure;
        // Expected prefix of the cause. For the E_INVALIDARG case without the connector's own
        // words, only the text up to the opening parenthesis is fixed here.
        const char* starts;
    } cases[] = {
        {{dms_failure::kind::no_manager, E_FAIL},
         "the connector manager (RepolinkManager.so) could not be loaded; run ZeltGateWay doctor"},
        {{dms_failure::kind::no_connector, E_FAIL},
         "no connector called 'Nope' is installed; check the link or run ZeltGateWay doctor"},
        {{dms_failure::kind::call_failed, HRESULT_FROM_WIN32(2)},
         "not found: the document store, its library or the document does not exist; check the link"},
        {{dms_failure::kind::call_failed, E_ACCESSDENIED}, "the document store refused access"},
        {{dms_failure::kind::call_failed, HRESULT_FROM_WIN32(112)}, "the disk is full"},
        {{dms_failure::kind::call_failed, E_INVALIDARG}, "the document store answered 0x80070057 ("},
        {{dms_failure::kind::no_answer, S_OK}, "the connector gave no answer"},
        // The connector's own words name what is wrong; the next step stays.
        {{dms_failure::kind::call_failed, HRESULT_FROM_WIN32(2), "there is no library Nope in the store /srv/dms"},
         "not found: there is no library Nope in the store /srv/dms; check the link"},
        {{dms_failure::kind::call_failed, HRESULT_FROM_WIN32(1225),
          "the document store's server http://127.0.0.1:1 cannot be reached"},
         "the document store's server http://127.0.0.1:1 cannot be reached; check the network and the link"},
        {{dms_failure::kind::call_failed, HRESULT_FROM_WIN32(13), "the server sent more than it announced"},
         "the server sent more than it announced; check it (zdms check)"},
        {{dms_failure::kind::call_failed, E_ACCESSDENIED, "the server URL is not one of your WebDAV servers"},
         "the server URL is not one of your WebDAV servers"},
        {{dms_failure::kind::call_failed, E_INVALIDARG, "not a library name"}, "not a library name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.starts);
        // rfind at position 0 can only match at the very start, so this is a starts-with check;
        // the streamed value prints the whole cause when it fails. u"Nope" is the connector name
        // that the no_connector case quotes.
        EXPECT_EQ(dms_cause(c.failure, u"Nope").rfind(c.starts, 0), 0u) << dms_cause(c.failure, u"Nope");
    }
}

TEST(FailureCause, ConversionFailuresKeepTheirReason) {
    using kind = conversion_failure::kind;
    const struct {
        conversion_failure failure;
        const char* cause;
    } cases[] = {
        {{kind::setup, "LibreOffice is missing or failed (run ZeltGateWay doctor)"},
         "not converted: LibreOffice is missing or failed (run ZeltGateWay doctor)"},
        {{kind::document, "Report.docx is not a valid .docx document"},
         "not converted: Report.docx is not a valid .docx document"},
        {{kind::cancelled, "cancelled"}, "cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        // Setup and document failures get "not converted: " in front of their reason, while a
        // cancellation stays the bare word "cancelled".
        EXPECT_EQ(conversion_cause(c.failure), c.cause);
    }
}

// document_label gives "name (id)" when a name is set and only the id from the JSON reference when
// it is not. A reference that is not JSON is used as given.
TEST(DocumentLabel, NameAndIdOrTheIdAsGiven) {
    const struct {
        const char16_t* reference;
        const char16_t* name;
        const char* label;
    } cases[] = {
        {uR"({"customer":"0","id":"DB!1000.1","library":"DB"})", u"Report", "Report (DB!1000.1)"},
        {uR"({"customer":"0","id":"DB!1999.1","library":"DB"})", u"", "DB!1999.1"},
        {u"not json", u"", "not json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        doc_description document(c.reference);
        document.name = c.name;
        EXPECT_EQ(document_label(document), c.label);
    }
}

class OneRunPerLink : public ::testing::Test {
protected:
    // TMPDIR points at the test's own folder, so whatever claim keeps under the temporary folder
    // does not meet other tests or real runs.
    void SetUp() override { ::setenv("TMPDIR", dir_.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("TMPDIR"); }

    temp_folder dir_{"one-run"};
};

TEST_F(OneRunPerLink, ASecondStartOfTheSameLinkBringsTheFirstForward) {
    int forward = 0;
    // The callback counts how often another start of the same link is passed on to this holder.
    auto first = one_run_per_link::claim("zeltgateway://CP&LocalDMS&/s?0&DB&1000.1", [&] { ++forward; });
    ASSERT_TRUE(first);
    // Another link is a run of its own.
    auto other = one_run_per_link::claim("zeltgateway://CP&LocalDMS&/s?0&DB&1001.1", [] {});
    EXPECT_TRUE(other);

    // Another descriptor of the lock file is another holder, as another
    // process would be.
    EXPECT_FALSE(one_run_per_link::claim("zeltgateway://CP&LocalDMS&/s?0&DB&1000.1", [] {}));
    // The forward arrives through the Qt event loop, so events are processed for up to 200 rounds
    // of 5 ms, about a second, until it has come.
    for (int i = 0; i < 200 && forward == 0; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Exactly once: the refused third claim was the only second start of that link.
    EXPECT_EQ(forward, 1);

    // Once the first has ended, the link is free again.
    first.reset();
    // Resetting the first claim gives up its hold, so a fresh claim of the same link now succeeds.
    EXPECT_TRUE(one_run_per_link::claim("zeltgateway://CP&LocalDMS&/s?0&DB&1000.1", [] {}));
}

}  // namespace
