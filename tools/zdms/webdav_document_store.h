#pragma once

#include "tools/zdms/document_store.h"

// A WebDAV collection URL behind the document_store face.
zdms_result<std::unique_ptr<document_store>> open_webdav_store(const std::string& url);
// Makes the collection after listing it among the user's WebDAV servers:
// the person named it, and only a listed server gets the login.
zdms_result<void> init_webdav_store(const std::string& url);

// Lists the collection URL `url` among the user's WebDAV servers.
zdms_result<void> trust_webdav_server(const std::string& url);

// The collections whose servers get the login, one per line on `out`.
void print_webdav_servers(std::FILE* out);
