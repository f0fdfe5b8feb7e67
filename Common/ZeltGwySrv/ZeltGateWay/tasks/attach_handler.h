#pragma once

#include <cstdint>
#include <string>

#include "include/zentrik/pdf_engine.h"

// Merges PDF files through the suite's PDF document engine: the first file
// added is opened, the pages of each later one are appended, and when the
// handler is destroyed the combined document is saved over the first file
// and closed. Creates no engine until the first add(). Used on one thread.
class attach_handler {
public:
    attach_handler() = default;
    // Saves and closes the combined document when an engine was created.
    virtual ~attach_handler();

    attach_handler(const attach_handler&) = delete;
    attach_handler& operator=(const attach_handler&) = delete;

    // Adds the PDF `path`; true when the engine took it. The first file that
    // the engine opens also receives the result.
    bool add(const std::u16string& path);

private:
    zentrik::com_ptr<IPdfEngineDocument> engine;
    std::u16string first_file;
    int32_t document_number = -1;  // -1 while no document is open
};
