#include "tools/zdms/webdav_document_store.h"

#include "suite/connectors/webdav/dav_store.h"
#include "tools/zdms/store_adapter.h"

namespace {

using namespace local_dms;
using webdav::dav_store;

class webdav_document_store final : public store_adapter<dav_store> {
public:
    using store_adapter::store_adapter;

    std::string connector() const override { return "WebDAV"; }
    std::string address() const override { return store_.address().text(); }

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
    auto opened = dav_store::open(url);
    if (!opened.ok())
        return opened.error().text;
    return std::unique_ptr<document_store>(std::make_unique<webdav_document_store>(std::move(opened.value())));
}

zdms_result<void> init_webdav_store(const std::string& url) {
    auto made = dav_store::init(url);
    return made.ok() ? zdms_result<void>() : zdms_result<void>(made.error().text);
}
