#pragma once

#include <cstdint>
#include <string>

#include "include/zentrik/pdf_engine.h"

// Merges PDF files through the suite's PDF document engine: the first file
// added is opened, the pages of each later one are appended, and finish()
// (or, without it, the destruction) saves the combined document over the
// first file and closes it. Creates no engine until the first add(). Used
// on one thread.
class attach_handler {
public:
    attach_handler() = default;
    // Saves and closes the combined document when an engine was created and
    // finish() was not called.
    virtual ~attach_handler();

    attach_handler(const attach_handler&) = delete;
    attach_handler& operator=(const attach_handler&) = delete;

    // Adds the PDF `path`; true when the engine took it. The first file that
    // the engine opens also receives the result. After a false answer the
    // merge is broken: a later add would open its file as the first.
    bool add(const std::u16string& path);

    // Saves the combined document over the first file and closes it; true
    // when the save succeeded. Nothing is saved again at destruction.
    bool finish();

    // Why the latest add() or finish() failed, in words (UTF-8).
    const std::string& failure() const { return failure_; }

private:
    zentrik::com_ptr<IPdfEngineDocument> engine;
    std::u16string first_file;
    int32_t document_number = -1;  // -1 while no document is open
    bool finished_ = false;
    std::string failure_;
};
