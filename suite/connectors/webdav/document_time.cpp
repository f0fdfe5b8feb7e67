/*
 * Gives each document one request timeout in total across its calls. A spending object turns the
 * time left into a shared client deadline and adds what elapsed when it ends. Aliases make a
 * resolved id draw on the budget of the name first asked for.
 */
#include "suite/connectors/webdav/document_time.h"

#include "suite/connectors/webdav/dav_settings.h"

namespace webdav {

document_time::spending::spending(document_time& owner, dav_client& client, std::string document)
    : owner_(owner), client_(client), document_(owner.named(document)), start_(std::chrono::steady_clock::now()) {
    // For example, a 30 s timeout with 12 s already spent sets the deadline 18 s from now.
    client_.share_deadline(start_ + client_.settings().request_timeout - owner_.spent_[document_]);
}

document_time::spending::~spending() {
    client_.share_deadline(std::nullopt);
    owner_.spent_[document_] += std::chrono::steady_clock::now() - start_;
}

void document_time::same_document(const std::string& alias, const std::string& document) {
    const std::string name = named(document);
    if (alias != name)
        aliases_[alias] = name;
}

std::string document_time::named(const std::string& document) const {
    const auto alias = aliases_.find(document);
    return alias == aliases_.end() ? document : alias->second;
}

}  // namespace webdav
