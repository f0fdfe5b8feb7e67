#pragma once

#include "tools/zdms/document_store.h"

// A WebDAV collection URL behind the document_store face.
zdms_result<std::unique_ptr<document_store>> open_webdav_store(const std::string& url);
zdms_result<void> init_webdav_store(const std::string& url);
