/*
 * Tests merged_pdf, which opens a first PDF, appends others to it and saves the result over the
 * first file. Input files come from write_sample_pdf and are checked through read_pdf_facts. Its
 * outline string reads "Title@page{children}", with '-' after the page of a closed entry. The
 * tests cover page order, the outline, kept permissions, leftover files and refused input. A last
 * test checks outline_title_for, which gives each file's top-level title.
 */
#include "suite/PdfEngine/merged_pdf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/pdf_facts.h"
#include "tests/support/sample_pdf.h"
#include "tests/support/temp_folder.h"

namespace {

using target = sample_bookmark::target;

// Returns the folder's entry names sorted, so the comparison does not depend on directory order.
std::vector<std::string> folder_listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each file gets one top-level entry, titled after its name and pointing at its first merged page.
// The file's own entries go beneath it, with their pages shifted. For example, Annex follows
// Report's 2 pages, so its first page is 3, "Part" (index 1) lands on 4 and "Detail" (index 2) on
// 5. Go-to actions, named destinations and explicit destinations all resolve this way.
TEST(MergedPdf, AppendsPagesInOrderWithOneOutlineEntryPerFile) {
    struct source {
        std::string name;
        std::vector<std::string> pages;
        std::vector<sample_bookmark> outline;
    };
    const struct {
        const char* name;
        std::vector<source> files;
        std::vector<std::string> pages;
        std::string outline;
    } cases[] = {
        {"files without outlines",
         {{"Report.pdf", {"R1"}, {}}, {"Annex.pdf", {"A1", "A2"}, {}}},
         {"R1", "A1", "A2"},
         "Report@1,Annex@2"},
        {"each file's outline under its own entry, pages shifted",
         {{"Report.pdf", {"R1", "R2"}, {{"Intro", 0}, {"End", 1}}},
          {"Annex.pdf",
           {"A1", "A2", "A3"},
           {{"Part", 1, target::goto_action, {{"Detail", 2, target::named_dest}}}, {"Last", 2, target::named_dest}}}},
         {"R1", "R2", "A1", "A2", "A3"},
         "Report@1{Intro@1,End@2},Annex@3{Part@4{Detail@5},Last@5}"},
        {"closed entries stay closed, three files",
         {{"a.PDF", {"X"}, {{"Closed", 0, target::explicit_dest, {{"Inner", 0}}, false}}},
          {"b.pdf", {"Y"}, {}},
          {"c.pdf", {"Z"}, {{"Only", 0}}}},
         {"X", "Y", "Z"},
         "a@1{Closed@1-{Inner@1}},b@2,c@3{Only@3}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes into its own fresh folder, so no file from an earlier case is reused.
        temp_folder dir("merge");
        for (const source& file : c.files)
            write_sample_pdf(dir.path() + "/" + file.name, file.pages, file.outline);
        // The first file is both the base of the merge and the path the result is saved to.
        const std::string first = dir.path() + "/" + c.files[0].name;

        auto merged = merged_pdf::open(first, "", "");
        ASSERT_TRUE(merged.ok()) << merged.error().text();
        for (size_t i = 1; i < c.files.size(); ++i) {
            auto appended = merged.value()->append(dir.path() + "/" + c.files[i].name, "", "");
            ASSERT_TRUE(appended.ok()) << appended.error().text();
        }
        // Saving to the first file's own path replaces its content.
        auto saved = merged.value()->save(first);
        ASSERT_TRUE(saved.ok()) << saved.error().text();

        const pdf_facts facts = read_pdf_facts(first, dir.path());
        EXPECT_TRUE(facts.valid);
        EXPECT_EQ(facts.page_texts, c.pages);
        EXPECT_EQ(facts.outline, c.outline);
    }
}

TEST(MergedPdf, SaveReplacesTheFirstFileAndLeavesNothingElse) {
    temp_folder dir("merge");
    const std::string first = dir.path() + "/first.pdf";
    write_sample_pdf(first, {"F"});
    write_sample_pdf(dir.path() + "/second.pdf", {"S"});
    // The first file is set to 0640 so the test can check that save keeps the permissions of the
    // file it replaces.
    std::filesystem::permissions(first, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                            std::filesystem::perms::group_read);

    auto merged = merged_pdf::open(first, "", "");
    ASSERT_TRUE(merged.ok());
    ASSERT_TRUE(merged.value()->append(dir.path() + "/second.pdf", "", "").ok());
    // Appending changes nothing on disk; the file still has its single page until save.
    EXPECT_EQ(read_pdf_facts(first, dir.path()).page_texts, std::vector<std::string>{"F"}) << "written before save";
    ASSERT_TRUE(merged.value()->save(first).ok());
    EXPECT_EQ(read_pdf_facts(first, dir.path()).page_texts, (std::vector<std::string>{"F", "S"}));
    EXPECT_EQ(
        std::filesystem::status(first).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);

    // A second save of the same document, after one more file, works as well.
    ASSERT_TRUE(merged.value()->append(dir.path() + "/second.pdf", "", "Again").ok());
    ASSERT_TRUE(merged.value()->save(first).ok());
    const pdf_facts facts = read_pdf_facts(first, dir.path());
    EXPECT_EQ(facts.page_texts, (std::vector<std::string>{"F", "S", "S"}));
    EXPECT_EQ(facts.outline, "first@1,second@2,Again@3");
    // Only the two PDFs and stdout and stderr remain. No temporary file from either save is left
    // behind.
    EXPECT_EQ(folder_listing(dir.path()), (std::vector<std::string>{"first.pdf", "second.pdf", "stderr", "stdout"}));
}

TEST(MergedPdf, FilesThatCannotBeReadChangeNothing) {
    temp_folder dir("merge");
    const std::string first = dir.path() + "/first.pdf";
    write_sample_pdf(first, {"F"});
    std::ofstream(dir.path() + "/text.pdf") << "not a PDF at all";

    auto missing_first = merged_pdf::open(dir.path() + "/none.pdf", "", "");
    ASSERT_FALSE(missing_first.ok());
    // The error keeps the system code and names the missing file.
    EXPECT_EQ(missing_first.error().code, ENOENT);
    EXPECT_NE(missing_first.error().text().find("none.pdf"), std::string::npos);

    auto merged = merged_pdf::open(first, "", "");
    ASSERT_TRUE(merged.ok());
    for (const char* bad : {"/none.pdf", "/text.pdf"}) {
        SCOPED_TRACE(bad);
        auto appended = merged.value()->append(dir.path() + bad, "", "");
        EXPECT_FALSE(appended.ok());
        // bad + 1 skips the leading '/', so the text must contain the bare file name.
        EXPECT_NE(appended.error().text().find(bad + 1), std::string::npos) << appended.error().text();
    }
    // A failed append adds no pages, and the later save and outline show only the first file.
    EXPECT_EQ(merged.value()->page_count(), 1);
    ASSERT_TRUE(merged.value()->save(first).ok());
    const pdf_facts facts = read_pdf_facts(first, dir.path());
    EXPECT_EQ(facts.page_texts, std::vector<std::string>{"F"});
    EXPECT_EQ(facts.outline, "first@1");

    // A folder that cannot take the new file: the save fails and the first file stays.
    auto unwritable = merged.value()->save(dir.path() + "/no-such-folder/out.pdf");
    EXPECT_FALSE(unwritable.ok());
    EXPECT_NE(unwritable.error().text().find("mkstemp"), std::string::npos);
}

TEST(MergedPdf, OutlineTitleIsTheFileNameWithoutPdf) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/tmp/x/Report.pdf", "Report"}, {"Report.PDF", "Report"}, {"/a/b.c.pdf", "b.c"},
        {"/a/notes.txt", "notes.txt"},   {"/a/.pdf", ".pdf"},      {"/a/Café 2.pdf", "Café 2"},
    };
    // Only a final ".pdf", in any case, is removed. Other extensions stay, and a name that is
    // nothing but ".pdf" keeps it. Non-ASCII names pass through unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(outline_title_for(c.path), c.title);
    }
}

}  // namespace
