#pragma once

#include "tools/zdms/document_store.h"

// A LocalDMS store folder (absolute) behind the document_store face.
zdms_result<std::unique_ptr<document_store>> open_local_store(const std::string& folder);
zdms_result<void> init_local_store(const std::string& folder);
