/*
 * Finds a PDF path in a folder that no existing file takes yet.
 */
#include "suite/zeltassist/pdf_target.h"

#include <filesystem>

std::string pdf_target(const std::string& folder, const std::string& source) {
    const std::string stem = std::filesystem::path(source).stem().string();
    const std::filesystem::path base(folder);
    std::filesystem::path target = base / (stem + ".pdf");
    // With "a.pdf" and "a (2).pdf" present, the loop ends at "a (3).pdf"; "x.tar.gz" has the stem
    // "x.tar".
    for (int n = 2; std::filesystem::exists(target); ++n)
        target = base / (stem + " (" + std::to_string(n) + ").pdf");
    return target.string();
}
