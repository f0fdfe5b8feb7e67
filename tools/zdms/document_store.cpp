/*
 * Picks the store kind for `where`: a collection URL goes to the WebDAV store, anything else to a
 * store folder, by the same test for opening and for creating.
 */
#include "tools/zdms/document_store.h"

#include "suite/connectors/webdav/collection_url.h"
#include "tools/zdms/local_document_store.h"
#include "tools/zdms/webdav_document_store.h"

zdms_result<std::unique_ptr<document_store>> open_document_store(const std::string& where) {
    if (webdav::looks_like_collection_url(where))
        return open_webdav_store(where);
    return open_local_store(where);
}

zdms_result<void> init_document_store(const std::string& where) {
    if (webdav::looks_like_collection_url(where))
        return init_webdav_store(where);
    return init_local_store(where);
}
