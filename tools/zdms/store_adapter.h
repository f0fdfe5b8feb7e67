#pragma once

#include <utility>

#include "tools/zdms/document_store.h"

// The entries that both kinds of store answer with the same calls: a
// store class `Store` (local_dms::store, webdav::dav_store) whose errors
// carry a one-line `text`.
template <typename Store>
class store_adapter : public document_store {
public:
    explicit store_adapter(Store opened) : store_(std::move(opened)) {}

    zdms_result<local_dms::document_id> add(const std::string& library, const local_dms::upload& content,
                                            const std::string& customer) override {
        auto id = store_.add_document(library, content, customer, std::nullopt, true);
        if (!id.ok())
            return id.error().text;
        return id.value();
    }

    zdms_result<std::vector<local_dms::document_version>> list(const std::string& library) override {
        auto versions = store_.list(library);
        if (!versions.ok())
            return versions.error().text;
        return std::move(versions.value());
    }

    zdms_result<local_dms::document_version> find(const local_dms::document_id& id) override {
        auto found = store_.find(id);
        if (!found.ok())
            return found.error().text;
        return std::move(found.value());
    }

protected:
    Store store_;
};
