// Writes the benchmark's documents into the folder given: one-page.docx,
// fifty-pages.odt and ten/doc-01.docx ... ten/doc-10.odt (one page each,
// Word and OpenDocument in turn).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/office_samples.h"

// Returns 1 on a wrong argument count or on any failed write, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: convert_samples FOLDER\n");
        return 1;
    }
    const std::string folder = argv[1];
    // The folder and its "ten" subfolder are made first so that every write has a place to go;
    // this overload throws when it cannot create them.
    std::filesystem::create_directories(folder + "/ten");
    std::vector<std::string> fifty;
    // Fifty numbered lines, for example "Page 7 of the long document. " followed by 40 'x'
    // characters.
    for (int page = 1; page <= 50; ++page)
        fifty.push_back("Page " + std::to_string(page) + " of the long document. " + std::string(40, 'x'));
    bool ok = office_samples::write_docx(folder + "/one-page.docx", {"A one-page letter for the benchmark."}) &&
              office_samples::write_odt(folder + "/fifty-pages.odt", fifty);
    for (int i = 1; i <= 10; ++i) {
        char name[32];
        // Odd numbers get .docx and even numbers .odt: 3 gives "/ten/doc-03.docx" and 4 gives
        // "/ten/doc-04.odt".
        std::snprintf(name, sizeof name, "/ten/doc-%02d.%s", i, i % 2 ? "docx" : "odt");
        const std::string text = "Document " + std::to_string(i) + " of ten.";
        // Once a write fails, && skips every remaining write.
        ok = ok && (i % 2 ? office_samples::write_docx(folder + name, {text})
                          : office_samples::write_odt(folder + name, {text}));
    }
    if (!ok) {
        std::fprintf(stderr, "convert_samples: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
