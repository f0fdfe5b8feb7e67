// For tests: uploads COUNT new documents to the LocalDMS store STORE,
// library LIBRARY, through RepolinkManager.so loaded from MANAGER, each
// from a file of its own written to SCRATCH. Appends each stored id, one
// per line, to IDS right after the upload returned it, so a test that
// kills this process knows what was committed.
//   dms_upload_loop MANAGER STORE LIBRARY COUNT SCRATCH IDS
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/suite/RepolinkManager/manager_library.h"

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: dms_upload_loop MANAGER STORE LIBRARY COUNT SCRATCH IDS\n");
        return 2;
    }
    const std::string store = argv[2], library = argv[3], scratch = argv[5];
    const int count = std::stoi(argv[4]);
    manager_library dms(argv[1]);
    const auto support = dms.local_dms();
    if (!support)
        return 1;
    std::FILE* ids = std::fopen(argv[6], "a");
    if (!ids)
        return 1;
    const std::string tag = std::to_string(::getpid());
    for (int i = 0; i < count; ++i) {
        const std::string file = scratch + "/doc-" + tag + "-" + std::to_string(i) + ".txt";
        std::ofstream(file) << "document " << i << " of process " << tag << "\n";
        zentrik::bstr stored;
        const HRESULT hr = support->DocUpload2Server(
            Repolink::SAVE_NEW_DOC, bstr_of(file).get(), bstr_of(store).get(), bstr_of("Loop").get(), bstr_of("").get(),
            bstr_of(reference_json("9", library + "!1000", library)).get(), 0, stored.put());
        if (FAILED(hr)) {
            std::fprintf(stderr, "DocUpload2Server -> 0x%08x\n", static_cast<unsigned>(hr));
            return 1;
        }
        std::fprintf(ids, "%s\n", utf8_of(stored).c_str());
        std::fflush(ids);
    }
    return 0;
}
