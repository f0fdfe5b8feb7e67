/*
 * Puts a local_dms::store folder behind the document_store interface by deriving from
 * store_adapter<store>, whose store_ the methods here call into. open_local_store opens the store,
 * then keeps its resolved absolute path for address(); init_local_store passes store::init's
 * outcome on. Error texts of the local_dms calls are passed on unchanged.
 */
#include "tools/zdms/local_document_store.h"

#include "platform/filesystem/filesystem.h"
#include "suite/RepolinkManager/local_dms/store_address.h"
#include "suite/RepolinkManager/local_dms/store_check.h"
#include "tools/zdms/store_adapter.h"

namespace {

using namespace local_dms;

class local_document_store final : public store_adapter<store> {
public:
    local_document_store(store opened, std::string absolute_folder)
        : store_adapter(std::move(opened)), absolute_folder_(std::move(absolute_folder)) {}

    std::string connector() const override { return "LocalDMS"; }
    std::string address() const override { return store_address_for(absolute_folder_); }

    zdms_result<void> copy_content(const document_version& version, int fd, const std::string& fd_name) override {
        auto copied = store_.copy_content(version, fd, fd_name);
        // A failure becomes its error text, a success an empty result.
        return copied.ok() ? zdms_result<void>() : zdms_result<void>(copied.error().text);
    }

    zdms_result<store_check_report> check() override {
        // The report copies check_store's counts field by field; the two string lists are moved
        // out of the result.
        auto checked = check_store(store_);
        if (!checked.ok())
            return checked.error().text;
        store_check_report report;
        report.versions = checked.value().versions;
        report.content_files = checked.value().content_files;
        report.leftovers = std::move(checked.value().leftovers);
        report.unused_content_files = checked.value().unused_content_files;
        report.unused_content_bytes = checked.value().unused_content_bytes;
        report.problems = std::move(checked.value().problems);
        return report;
    }

private:
    std::string absolute_folder_;
};

}  // namespace

zdms_result<std::unique_ptr<document_store>> open_local_store(const std::string& folder) {
    auto opened = store::open(folder);
    if (!opened.ok())
        return opened.error().text;
    auto absolute = platform::resolved_path(folder);
    // Resolved only after the store has opened, so a folder without a store reports store::open's
    // own error.
    if (!absolute.ok())
        return "no document store at " + folder + " (" + absolute.error().text() + ")";
    // Converted to the base pointer explicitly so the result of unique_ptr<document_store> is
    // built from it.
    return std::unique_ptr<document_store>(
        std::make_unique<local_document_store>(std::move(opened.value()), std::move(absolute.value())));
}

zdms_result<void> init_local_store(const std::string& folder) {
    auto made = store::init(folder);
    return made.ok() ? zdms_result<void>() : zdms_result<void>(made.error().text);
}
