#pragma once

#include <string>

// One document of a request, as the URL names it.
struct doc_ref {
    std::u16string customer;  // may be empty
    std::u16string library;   // the DMS library (database)
    std::u16string id;        // library, "!", document: "DB!1234.1"
};
