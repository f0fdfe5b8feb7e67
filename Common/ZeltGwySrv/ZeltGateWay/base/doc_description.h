#pragma once

#include <string>
#include <utility>

// One document of a task: its JSON reference string, its DMS properties and
// what the task gets for it on the way (local file, PDF, the connector's
// identifiers). Every field but `ref` starts empty. Shared by shared pointer
// between the task, the connector handler and the merge-and-sort dialog.
class doc_description {
public:
    explicit doc_description(std::u16string reference) : ref(std::move(reference)) {}
    virtual ~doc_description() = default;

    std::u16string ref;          // the JSON reference string {"customer","id","library"}
    std::u16string name;         // DMS property "name"
    std::u16string extension;    // DMS property "extension", without dot
    std::u16string doc_number;   // DMS property "doc_number"
    std::u16string version;      // DMS property "version"
    std::u16string folder;       // DMS property "folder": where a new document goes
    std::u16string local_file;   // the fetched document's local file
    std::u16string pdf_file;     // its converted PDF
    std::u16string internal_id;  // the connector's identifier of the opened document
    std::u16string saved_id;     // the connector's identifier of the stored PDF
};
