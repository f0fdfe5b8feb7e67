#pragma once

// The stores zdms works on, behind one face: a LocalDMS store folder or a
// WebDAV collection URL. open_document_store is the one place that tells
// them apart, so every command takes either.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/result/result.h"
#include "suite/RepolinkManager/local_dms/document_version.h"
#include "suite/RepolinkManager/local_dms/store.h"

template <typename T>
using zdms_result = platform::result<T, std::string>;

struct store_check_report {
    int64_t versions = 0;
    int64_t content_files = 0;
    std::vector<std::string> leftovers;  // left by processes that died (harmless), one line each
    int64_t unused_content_files = 0;    // content files that no row uses, and their bytes
    int64_t unused_content_bytes = 0;
    std::vector<std::string> problems;  // one line each; empty: the store is sound
};

class document_store {
public:
    virtual ~document_store() = default;

    // The connector that serves this store in the gateway, and the server
    // address a protocol URL names it by (a folder by its absolute path:
    // the gateway may run anywhere).
    virtual std::string connector() const = 0;
    virtual std::string address() const = 0;

    // A new document numbered next in `library` (made when missing).
    virtual zdms_result<local_dms::document_id> add(const std::string& library, const local_dms::upload& content,
                                                    const std::string& customer) = 0;
    virtual zdms_result<std::vector<local_dms::document_version>> list(const std::string& library) = 0;
    virtual zdms_result<local_dms::document_version> find(const local_dms::document_id& id) = 0;
    // Writes the content of `version` to `fd` (the file `fd_name`), checked on the way.
    virtual zdms_result<void> copy_content(const local_dms::document_version& version, int fd,
                                           const std::string& fd_name) = 0;
    virtual zdms_result<store_check_report> check() = 0;
};

// A store at `where`: a collection URL (https://..., or http:// to this
// computer) is a WebDAV store, anything else a store folder.
zdms_result<std::unique_ptr<document_store>> open_document_store(const std::string& where);

// Makes the store at `where` (as above); an existing store keeps its data.
zdms_result<void> init_document_store(const std::string& where);
