// Test helper: runs the module loading of ConvUtils in a process of its
// own, so that "beside the program" is the folder a test copied it to.
// Each argument is one step; each step prints one line:
//   ensure            "ensure 1 id=N" or "ensure 0"
//   load FLAGS        LoadModule("ostrel.so", FLAGS): "load id=N" or "load none"
//   mapped PATH       whether PATH is loaded in this process: "mapped yes|no"
//   replace SRC DST   puts a copy of SRC at DST: "replaced"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ConvUtils/CConvUtils.h"
#include "ConvUtils/OstrelDll.h"
#include "tests/support/library_mapped.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        if (step == "ensure") {
            if (CConvUtils::EnsureImagingLibrary())
                std::printf("ensure 1 id=%d\n", ostrel_dll.p4_to_pdf_convert("", "", 15, 0, 0));
            else
                std::printf("ensure 0\n");
        } else if (step == "load" && i + 1 < argc) {
            const auto flags = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
            platform::shared_library library = CConvUtils::LoadModule(u"ostrel.so", flags);
            auto* convert = library.function<P4ToPDFConvert_fn>("P4ToPDFConvert");
            if (convert)
                std::printf("load id=%d\n", convert("", "", 15, 0, 0));
            else
                std::printf("load none\n");
        } else if (step == "mapped" && i + 1 < argc) {
            std::printf("mapped %s\n", library_mapped(argv[++i]) ? "yes" : "no");
        } else if (step == "replace" && i + 2 < argc) {
            const std::filesystem::path to = argv[i + 2];
            std::filesystem::remove(to);
            std::filesystem::copy_file(argv[i + 1], to);
            i += 2;
            std::printf("replaced\n");
        } else {
            std::fprintf(stderr, "module_probe: bad step %s\n", argv[i]);
            return 2;
        }
    }
    return 0;
}
