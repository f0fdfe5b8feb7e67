/*
 * Puts a reached dav_store behind the document_store interface and adds the WebDAV-only entries.
 * open_webdav_store reaches the collection, trust_webdav_server lists it among the user's servers,
 * and init_webdav_store trusts before creating. Every store error is passed on as its one-line
 * text.
 */
#include "tools/zdms/webdav_document_store.h"

#include "suite/connectors/webdav/dav_settings.h"
#include "suite/connectors/webdav/dav_store.h"
#include "tools/zdms/store_adapter.h"

namespace {

using namespace local_dms;
using webdav::dav_store;

class webdav_document_store final : public store_adapter<dav_store> {
public:
    using store_adapter::store_adapter;

    std::string connector() const override { return "WebDAV"; }
    // These two strings become the connector and server fields of the protocol URL that the url
    // verb builds.
    std::string address() const override { return store_.address().text(); }

    // The path argument goes unused: dav_store copies into the descriptor alone.
    zdms_result<void> copy_content(const document_version& version, int fd, const std::string&) override {
        auto copied = store_.copy_content(version, fd);
        return copied.ok() ? zdms_result<void>() : zdms_result<void>(copied.error().text);
    }

    zdms_result<store_check_report> check() override {
        auto checked = store_.check();
        if (!checked.ok())
            return checked.error().text;
        store_check_report report;
        report.versions = checked.value().versions;
        report.content_files = checked.value().content_files;
        // Each unfinished upload id becomes one leftover line, which the check output prints after
        // "left behind: ".
        for (const std::string& id : checked.value().unfinished)
            report.leftovers.push_back(id +
                                       ", a version whose upload never finished (the next writer of its "
                                       "library removes it once it is ten minutes old)");
        report.problems = std::move(checked.value().problems);
        return report;
    }
};

}  // namespace

zdms_result<std::unique_ptr<document_store>> open_webdav_store(const std::string& url) {
    auto opened = dav_store::reach(url);
    if (!opened.ok())
        return opened.error().text;
    return std::unique_ptr<document_store>(std::make_unique<webdav_document_store>(std::move(opened.value())));
}

// A URL that fails to parse is refused before the server list is touched.
zdms_result<void> trust_webdav_server(const std::string& url) {
    auto parsed = webdav::parse_collection_url(url);
    if (!parsed.ok())
        return parsed.error().text;
    auto listed = webdav::list_server(parsed.value().text());
    return listed.ok() ? zdms_result<void>() : zdms_result<void>(listed.error().text);
}

void print_webdav_servers(std::FILE* out) {
    for (const std::string& server : webdav::read_dav_settings().servers)
        std::fprintf(out, "%s\n", server.c_str());
}

zdms_result<void> init_webdav_store(const std::string& url) {
    // Trusting comes first, so the collection is created only after its server has been listed; a
    // refused trust stops the creation.
    if (auto trusted = trust_webdav_server(url); !trusted.ok())
        return trusted;
    auto made = dav_store::init(url);
    return made.ok() ? zdms_result<void>() : zdms_result<void>(made.error().text);
}
