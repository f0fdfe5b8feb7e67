// The protocol-URL road against a WebDAV server: the real ZeltGateWay under
// Xvfb fetches two documents from a real Apache through connectors/webdav.so,
// merges them and stores the PDF back on the server as a new document
// related to the first.
#include <stdlib.h>

#include "tests/gateway/e2e/gateway_e2e.h"
#include "tests/support/apache_dav/apache_dav.h"

namespace {

using kind = store_document::kind;

TEST(WebDavEndToEnd, AMergedPdfIsStoredOnTheServerRelatedToTheFirstSource) {
    temp_folder server_folder("apache");
    const apache_dav server(server_folder.path());
    ASSERT_TRUE(server.running()) << server.reason();
    // zdms here and the gateway in its run both read the test login.
    const temp_folder config("config");
    write_test_netrc(config.path() + "/zentrik/webdav.netrc", "127.0.0.1");
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    const std::string store = server.http_url() + "/team-store";

    gateway_e2e run(store, "WebDAV");
    write_test_netrc(run.path("config/zentrik/webdav.netrc"), "127.0.0.1");
    ASSERT_FALSE(::testing::Test::HasFailure());
    const std::vector<std::string> ids =
        run.add_documents({{"Alpha.odt", kind::odt, {"Alpha page one"}}, {"Beta.pdf", kind::pdf, {"Beta page one"}}});
    ASSERT_EQ(ids, (std::vector<std::string>{"DB!1000.1", "DB!1001.1"}));
    gateway_e2e::remember(u"do_merge", 1);
    gateway_e2e::remember(u"how_to_save", 0);
    gateway_e2e::remember(u"saver_new_related", 1);

    run.run(run.url(false, ids), {{"Merge items to one PDF", "", "Return"}});

    EXPECT_EQ(run.documents(), (std::vector<std::string>{"DB!1000.1", "DB!1001.1", "DB!1002.1"}));
    auto fields = run.show("DB!1002.1");
    EXPECT_EQ(fields["name"], "Alpha");
    EXPECT_EQ(fields["extension"], "pdf");
    EXPECT_EQ(fields["related"], "DB!1000.1");
    EXPECT_EQ(fields["author"], apache_dav::login);
    const pdf_facts facts = run.content("DB!1002.1");
    EXPECT_TRUE(facts.valid);
    EXPECT_EQ(facts.page_texts, (std::vector<std::string>{"Alpha page one", "Beta page one"}));
    EXPECT_EQ(facts.outline, "Alpha@1,Beta@2");
    EXPECT_TRUE(std::filesystem::is_regular_file(server.document_root() + "/team-store/DB/1002/1/Alpha.pdf"));
    const std::string diagnostics = run.diagnostics();
    EXPECT_NE(diagnostics.find("DMS_connector_handler::save_file_to_DMS() -> DB!1002.1"), std::string::npos)
        << diagnostics;
    EXPECT_EQ(diagnostics.find(apache_dav::password), std::string::npos);
    run.expect_clean_end();
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
