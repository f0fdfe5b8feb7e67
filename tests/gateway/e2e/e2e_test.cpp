// The protocol-URL road end to end: the real ZeltGateWay under Xvfb with its
// dialogs answered by xdotool, a LocalDMS store made with zdms, and the
// suite's real converters, engine and assistant. One row per case.
#include <fnmatch.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/gateway/e2e/gateway_e2e.h"
#include "tests/support/process_ended.h"
#include "tests/support/utf16le_file.h"

namespace {

using kind = store_document::kind;

// A document the run is expected to store.
struct stored_document {
    // Compared, after sorting, with the ids of the versions the run added to the store.
    std::string id;
    // Checked against the "name" field that `zdms show` reports for the id.
    std::string name;
    // Checked against the "related" field; left empty, it expects no related document, because a
    // missing field reads as an empty string from the map.
    std::string related;
    // The text of each page in order, as pdftotext reads it from the exported PDF; all pages must
    // match exactly.
    std::vector<std::string> pages;
    std::string outline;  // checked when not empty
};

// One row of the table: what goes into the store and registry, how the dialogs are answered, and
// what the run must leave behind. Rows use designated initializers, so a row must give its fields
// in the order they are declared here, for example `.status` after `.check` and `.assistant`.
struct e2e_case {
    // Also the gtest parameter name, so it must be unique and made only of letters, digits and
    // underscores.
    const char* name;
    std::vector<store_document> documents;  // stored as DB!1000.1, DB!1001.1, ...
    // Turned into the URL only when `link` is empty; only the part after '!' is used and library
    // DB is always assumed.
    std::vector<std::string> refs;          // the URL's documents
    // Written before the run as REG_DWORD values under the current user's iManage key; a name left
    // out is simply not set.
    std::vector<std::pair<const char16_t*, uint32_t>> remembered;
    // Answered in order, each waiting for a window with its title; `typed` is expanded like the
    // log patterns first.
    std::vector<dialog_step> steps;
    std::vector<stored_document> stored;  // the new documents, in id order
    // Matched as a subsequence: other records may come between them unless `whole_log` is set.
    std::vector<std::string> records;     // log records expected in this order (fnmatch patterns)
    // With the subsequence match, an equal count means every record matched one pattern, in order.
    bool whole_log = false;               // the records are all there are
    // Plain substrings, not patterns, searched in the whole diagnostics log once expanded.
    std::vector<std::string> not_in_diagnostics;
    // Called after the log checks, for what a row cannot say in data.
    void (*check)(gateway_e2e&) = nullptr;
    // Makes the URL begin with CWA instead of CP.
    bool assistant = false;
    // What the person is told: the exit status, the lines on standard error
    // (fnmatch patterns, one per line the run writes) and the notifications
    // ("SUMMARY|BODY|ACTIONS", line breaks of the body as "\n").
    int status = 0;
    // Only the lines starting with "ZeltGateWay: " count; their number must equal this list's and
    // each must match the pattern at the same place.
    std::vector<std::string> errors;
    // Compared exactly and in order with the notifications shown; left empty, it expects none.
    std::vector<std::string> notified;
    std::string link;                         // the URL when not made from `refs` ("{store}" names the store)
    // Runs after the steps are expanded and before the gateway starts, so environment variables it
    // sets reach the run.
    void (*prepare)(gateway_e2e&) = nullptr;  // before the run
};

// gtest names a failing row by this.
void PrintTo(const e2e_case& c, std::ostream* out) {
    *out << c.name;
}

// The reference JSON the gateway log shows for the document; customer "0" and library "DB" match
// the "?0&DB" that url() writes.
constexpr char ref_1000[] = R"({"customer":"0","id":"DB!1000.1","library":"DB"})";
constexpr char ref_1001[] = R"({"customer":"0","id":"DB!1001.1","library":"DB"})";
constexpr char ref_1999[] = R"({"customer":"0","id":"DB!1999.1","library":"DB"})";

// Wraps text in double quotes without escaping the quotes inside, as the log writes its arguments.
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Log patterns name the store "{store}", the temporary folder "{temp}" and
// the DMS cache "{cache}".
std::string expand(std::string pattern, gateway_e2e& run) {
    const std::pair<std::string, std::string> names[] = {{"{store}", run.store()},
                                                         {"{temp}", run.user_temp()},
                                                         {"{cache}", run.path("cache")},
                                                         {"{home}", run.path("home")}};
    // Each search starts again at the front, so every occurrence of a name is replaced.
    for (const auto& [name, value] : names)
        for (auto at = pattern.find(name); at != std::string::npos; at = pattern.find(name))
            pattern.replace(at, name.size(), value);
    return pattern;
}

// FNM_NOESCAPE keeps backslashes literal. Without FNM_PATHNAME, '*' also spans '/' and line
// breaks. '?' matches any one character and '[' opens a bracket expression, so a literal bracket
// is written "[[]" or "[]]".
bool matches(const std::string& pattern, const std::string& text) {
    return ::fnmatch(pattern.c_str(), text.c_str(), FNM_NOESCAPE) == 0;
}

// Every record of a run that converts DB!1000.1 on its own and saves the result as `stored_id`.
// DB!1001.1 is a new document; DB!1000.2 is a new version. The source is closed before the stored
// document and the handler is destroyed last.
std::vector<std::string> single_document_log(const std::string& stored_id) {
    return {
        "DMS_connector_handler::DMS_connector_handler",
        "DMS_connector_handler::get_file_info(\"LocalDMS\", \"{store}\", " + quoted(ref_1000) + ")",
        "DMS_connector_handler::init",
        "DMS_connector_handler::get_file_info() -> retval.name: Report",
        "DMS_connector_handler::download_file(\"LocalDMS\", \"{store}\", " + quoted(ref_1000) + ", 2)",
        "DMS_connector_handler::download_file() -> DB!1000.1",
        "DMS_connector_handler::get_localfilename(\"LocalDMS\", \"DB!1000.1\")",
        "DMS_connector_handler::get_localfilename() -> {cache}/zentrik/dms/*/Report.pdf",
        "DMS_connector_handler::save_file_to_DMS(\"{temp}run-*/Report.pdf\", \"LocalDMS\", \"{store}\", \"\", "
        "\"Report.pdf\", " +
            quoted(ref_1000) + ")",
        "DMS_connector_handler::save_file_to_DMS() -> " + stored_id,
        "DMS_connector_handler::close_dms_file(\"LocalDMS\", \"DB!1000.1\")",
        "DMS_connector_handler::close_dms_file() -> S_OK",
        "DMS_connector_handler::close_dms_file(\"LocalDMS\", \"" + stored_id + "\")",
        "DMS_connector_handler::close_dms_file() -> S_OK",
        "DMS_connector_handler::~DMS_connector_handler",
    };
}

// The two-page PDF used by most single-document rows; `local_copy_is_there` compares the copy's
// pages with these.
const store_document report{"Report.pdf", kind::pdf, {"Report page one", "Report page two"}};
// Aggregate order is title, typed, keys: nothing typed, just Return.
const dialog_step how_to_save_ok{"Save As", "", "Return"};
// Answers the merge dialog with its default button.
const dialog_step merge_ok{"Merge items to one PDF", "", "Return"};

// Every download ends before the first conversion starts.
void downloads_come_first(gateway_e2e& run) {
    // Read once, so both searches see the same text.
    const std::string log = run.diagnostics();
    // The last local-file record must come before the first "Cmd line:". If "Cmd line:" is absent,
    // find() gives npos and the check passes as long as some download record exists. If neither is
    // there, npos < npos fails.
    EXPECT_LT(log.rfind("DMS_connector_handler::get_localfilename() ->"), log.find("Cmd line:"));
}

// Checks the file that the second "Save As" step typed, under the home folder the constructor
// creates.
void local_copy_is_there(gateway_e2e& run) {
    // The scratch folder is where read_pdf_facts does its work.
    const pdf_facts facts = read_pdf_facts(run.path("home/Documents/Copy of Report.pdf"), run.path("scratch"));
    EXPECT_TRUE(facts.valid);
    EXPECT_EQ(facts.page_texts, report.pages);
}

// Checks that the capitalised .XPS file was handed to the print program with /p, the temporary PDF
// as target and /noviewpdf.
void xps_in_capitals_went_to_the_print_program(gateway_e2e& run) {
    // The leading and trailing '*' let one pattern match anywhere in the whole log, across lines.
    const std::string printed = "*Cmd line: /p \"{cache}/zentrik/dms/*/Scan.XPS\" \"{temp}run-*/Scan.pdf\" /noviewpdf*";
    EXPECT_TRUE(matches(expand(printed, run), run.diagnostics()));
}

// The convert assistant that the case's step saw, to wait for its end.
pid_t assistant = 0;

// The convert assistant runs on the list file the gateway wrote: UTF-16LE
// without byte-order mark or final line break, the fetched copy (in a
// folder of the run's own) first and "" for the document that could not be
// fetched.
void assistant_runs_on_the_list(gateway_e2e& run, const std::string& window) {
    // Set here during the dialog step and read later by assistant_left_nothing, which runs as the
    // row's check; a 0 means the window had no process id.
    assistant = run.driver().window_pid(window);
    ASSERT_GT(assistant, 0);
    // /proc/<pid>/cmdline holds each argument followed by a NUL byte.
    const std::string arguments = read_whole_file("/proc/" + std::to_string(assistant) + "/cmdline");
    // Requires exactly two arguments: the assistant program from the build folder, then a list
    // file named ss_*.txt directly in the user temporary folder.
    EXPECT_TRUE(matches(std::string(BIN_DIR) + "/zeltassist" + '\0' + run.user_temp() + "ss_*.txt" + '\0', arguments))
        << arguments;
    // Takes the text after the first NUL and drops the final NUL. For example, "a\0b.txt\0" has
    // size 8 and its first NUL at 1, so substr(2, 8 - 1 - 2) gives "b.txt".
    const std::string list = arguments.substr(arguments.find('\0') + 1, arguments.size() - arguments.find('\0') - 2);
    // The list file is UTF-16LE; it is decoded before being matched.
    const std::string text = platform::to_utf8(platform::from_utf16le(read_whole_file(list)));
    // "[[]" and "[]]" are bracket expressions for the literal '[' and ']'. The match is exact, so
    // any trailing line break or byte-order mark would fail it.
    EXPECT_TRUE(matches("{\"files\":[[]\"" + run.user_temp() + "assist-*/Notes.txt\",\"\"[]]}", text)) << text;
    // Offset 11 is the length of {"files":[" , so this reads the first path up to its closing
    // quote; the copy must hold the text file's line and its line break.
    EXPECT_EQ(read_whole_file(text.substr(11, text.find('"', 11) - 11)), "Notes line\n");
}

// Once closed, the assistant has removed the list file and the copies.
void assistant_left_nothing(gateway_e2e& run) {
    // Fails at once if the inspect step never saw the assistant.
    ASSERT_GT(assistant, 0);
    // Waits up to 300 × 100 ms, that is 30 s, for the assistant to exit; after a timeout the
    // folder is still checked.
    for (int i = 0; i < 300 && !process_ended(assistant); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Collects any list file (ss_) or copy folder (assist-) still at the top of the user temporary
    // folder.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(run.user_temp()))
        if (entry.path().filename().string().starts_with("ss_") ||
            entry.path().filename().string().starts_with("assist-"))
            left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{});
}

// A saved message with two attachments, as a mail client writes it.
const store_document letter{"Letter.eml",
                            kind::text,
                            {"From: Ada Clerk <ada@example.org>", "To: Bob Lawyer <bob@example.org>",
                             "Subject: Signed lease", "Date: Tue, 03 Mar 2026 09:15:00 +0100", "MIME-Version: 1.0",
                             "Content-Type: multipart/mixed; boundary=\"lease\"", "", "--lease",
                             "Content-Type: text/plain; charset=utf-8", "",
                             "Please find the lease and the inventory attached.", "", "--lease",
                             "Content-Type: text/plain; name=\"lease.txt\"",
                             "Content-Disposition: attachment; filename=\"lease.txt\"", "",
                             "Lease of the flat, signed by both parties.", "", "--lease",
                             "Content-Type: text/plain; name=\"inventory.txt\"",
                             "Content-Disposition: attachment; filename=\"inventory.txt\"", "",
                             "Inventory: two chairs and one table.", "", "--lease--"}};

// Its header block and body, as pdftotext reads them.
const std::string letter_first_page =
    "From:\n\nAda Clerk <ada@example.org>\n\nTo:\n\nBob Lawyer <bob@example.org>\n\nDate:\n\n"
    "Tue, 03 Mar 2026 09:15:00 +0100\n\nSubject:\n\nSigned lease\n\n"
    "Attachments: lease.txt (43 bytes)\ninventory.txt (37 bytes)\n\n"
    "Please find the lease and the inventory attached.";

// Documents get ids in order from DB!1000.1, so a ref such as DB!1999.1 or DB!1500.1 names a
// document the store lacks. Versions the run adds continue that numbering.
const e2e_case cases[] = {
    {.name = "OneDocumentAsANewDocument",
     .documents = {report},
     .refs = {"DB!1000.1"},
     .remembered = {{u"how_to_save", 0}, {u"saver_new_related", 0}},
     .steps = {how_to_save_ok},
     .stored = {{.id = "DB!1001.1", .name = "Report", .pages = report.pages}},
     .records = single_document_log("DB!1001.1"),
     .whole_log = true,
     .notified = {"PDF stored|Report (DB!1001.1)|open,Open"}},
    {.name = "AMessageWithItsAttachmentsAsOnePdf",
     .documents = {letter},
     .refs = {"DB!1000.1"},
     .remembered = {{u"how_to_save", 0}, {u"saver_new_related", 0}},
     .steps = {how_to_save_ok},
     .stored = {{.id = "DB!1001.1",
                 .name = "Letter",
                 .pages = {letter_first_page, "Lease of the flat, signed by both parties.", "Inventory: two chairs and one table."},
                 .outline = "Message@1,lease.txt@2,inventory.txt@3"}},
     .notified = {"PDF stored|Letter (DB!1001.1)|open,Open"}},
    // Merged, the message keeps its attachments' entries under its own.
    {.name = "AMessageAndADocumentMerged",
     .documents = {letter, {"Beta.pdf", kind::pdf, {"Beta page one"}}},
     .refs = {"DB!1000.1", "DB!1001.1"},
     .remembered = {{u"do_merge", 1}, {u"how_to_save", 0}, {u"saver_new_related", 0}},
     .steps = {merge_ok},
     .stored = {{.id = "DB!1002.1",
                 .name = "Letter",
                 .pages = {letter_first_page, "Lease of the flat, signed by both parties.",
                           "Inventory: two chairs and one table.", "Beta page one"},
                 .outline = "Letter@1{Message@1,lease.txt@2,inventory.txt@3},Beta@4"}},
     .notified = {"PDF stored|Letter (DB!1002.1)|open,Open"}},
    {.name = "OneDocumentAsARelatedDocument",
     .documents = {report},
     .refs = {"DB!1000.1"},
     .remembered = {{u"how_to_save", 0}, {u"saver_new_related", 1}},
     .steps = {how_to_save_ok},
     .stored = {{.id = "DB!1001.1", .name = "Report", .related = "DB!1000.1", .pages = report.pages}},
     .notified = {"PDF stored|Report (DB!1001.1)|open,Open"}},
    {.name = "OneDocumentAsANewVersion",
     .documents = {report},
     .refs = {"DB!1000.1"},
     .remembered = {{u"how_to_save", 1}},
     .steps = {how_to_save_ok},
     .stored = {{.id = "DB!1000.2", .name = "Report", .pages = report.pages}},
     .records = single_document_log("DB!1000.2"),
     .whole_log = true,
     .notified = {"PDF stored|Report (DB!1000.2)|open,Open"}},
    {.name = "OneDocumentCopiedLocally",
     .documents = {report},
     .refs = {"DB!1000.1"},
     .remembered = {{u"how_to_save", 2}},
     .steps = {how_to_save_ok, {"Save As", "{home}/Documents/Copy of Report.pdf", "Return"}},
     .not_in_diagnostics = {"DMS_connector_handler::save_file_to_DMS"},
     .check = local_copy_is_there,
     .notified = {"PDF stored|{home}/Documents/Copy of Report.pdf|open,Open"}},
    {.name = "TwoDocumentsMerged",
     .documents = {{"Alpha.odt", kind::odt, {"Alpha page one", "Alpha page two"}},
                   {"Beta.pdf", kind::pdf, {"Beta page one"}}},
     .refs = {"DB!1000.1", "DB!1001.1"},
     .remembered = {{u"do_merge", 1}, {u"how_to_save", 0}, {u"saver_new_related", 1}},
     .steps = {merge_ok},
     .stored = {{.id = "DB!1002.1",
                 .name = "Alpha",
                 .related = "DB!1000.1",
                 .pages = {"Alpha page one", "Alpha page two", "Beta page one"},
                 .outline = "Alpha@1,Beta@3"}},
     .records = {"DMS_connector_handler::save_file_to_DMS(\"{temp}run-*/Alpha.pdf\", \"LocalDMS\", \"{store}\", "
                 "\"\", \"Alpha.pdf\", " +
                     quoted(ref_1000) + ")",
                 "DMS_connector_handler::save_file_to_DMS() -> DB!1002.1",
                 "DMS_connector_handler::close_dms_file(\"LocalDMS\", \"DB!1000.1\")",
                 "DMS_connector_handler::close_dms_file() -> S_OK",
                 "DMS_connector_handler::close_dms_file(\"LocalDMS\", \"DB!1002.1\")",
                 "DMS_connector_handler::close_dms_file() -> S_OK",
                 "DMS_connector_handler::close_dms_file(\"LocalDMS\", \"DB!1001.1\")",
                 "DMS_connector_handler::close_dms_file() -> S_OK"},
     .check = downloads_come_first,
     .notified = {"PDF stored|Alpha (DB!1002.1)|open,Open"}},
    // Both documents called Report keep a PDF of their own, each titled
    // with the name they share.
    {.name = "TwoDocumentsOfOneNameMerged",
     .documents = {{"Report.txt", kind::text, {"Report as text"}}, {"Report.odt", kind::odt, {"Report as document"}}},
     .refs = {"DB!1000.1", "DB!1001.1"},
     .remembered = {{u"do_merge", 1}, {u"how_to_save", 0}, {u"saver_new_related", 0}},
     .steps = {merge_ok},
     .stored = {{.id = "DB!1002.1",
                 .name = "Report",
                 .pages = {"Report as text", "Report as document"},
                 .outline = "Report@1,Report@2"}},
     .notified = {"PDF stored|Report (DB!1002.1)|open,Open"}},
    {.name = "MergeNotChosen",
     .documents = {{"Alpha.pdf", kind::pdf, {"Alpha"}}, {"Beta.pdf", kind::pdf, {"Beta"}}},
     .refs = {"DB!1000.1", "DB!1001.1"},
     .remembered = {{u"do_merge", 0}, {u"how_to_save", 0}, {u"saver_new_related", 0}},
     .steps = {merge_ok},
     .stored = {{.id = "DB!1002.1", .name = "Alpha", .pages = {"Alpha"}},
                {.id = "DB!1003.1", .name = "Beta", .pages = {"Beta"}}},
     .not_in_diagnostics = {"create_com_object("},
     .notified = {"PDF stored|Alpha (DB!1002.1)\\nBeta (DB!1003.1)|open,Open"}},
    {.name = "MergeCancelled",
     .documents = {{"Alpha.pdf", kind::pdf, {"Alpha"}}, {"Beta.pdf", kind::pdf, {"Beta"}}},
     .refs = {"DB!1000.1", "DB!1001.1"},
     .steps = {{"Merge items to one PDF", "", "Escape"}},
     .records = {"DMS_connector_handler::get_file_info() -> retval.name: Beta",
                 "DMS_connector_handler::~DMS_connector_handler"},
     .not_in_diagnostics = {"download_file(", "Cmd line:"}},
    // The document that cannot be fetched is greyed in the merge dialog and
    // left out; the other is stored, and the run says what it did not do.
    {.name = "OneDocumentNotFetchable",
     .documents = {{"Alpha.pdf", kind::pdf, {"Alpha"}}},
     .refs = {"DB!1000.1", "DB!1999.1"},
     .remembered = {{u"do_merge", 0}, {u"how_to_save", 0}, {u"saver_new_related", 0}},
     .steps = {merge_ok, failure_box_closed},
     .stored = {{.id = "DB!1001.1", .name = "Alpha", .pages = {"Alpha"}}},
     .records = {"gwysupport->GetProperties(\"LocalDMS\", \"{store}\", " + quoted(ref_1999) + ") -> 0x80070002 (*)",
                 "DMS_connector_handler::download_file() -> DB!1000.1",
                 "DMS_connector_handler::save_file_to_DMS() -> DB!1001.1"},
     .not_in_diagnostics = {"SelectDocItem(\"LocalDMS\", \"{store}\", " + quoted(ref_1999)},
     .status = 1,
     .errors = {"ZeltGateWay: DB!1999.1: not found: there is no document DB!1999.1 in the store {store}; "
                "check the link"}},
    {.name = "XpsInCapitalsPrintedXpsImaged",
     .documents = {{"Scan.XPS", kind::xps, {"Scanned in capitals"}}, {"scan.xps", kind::xps, {"Scanned page"}}},
     .refs = {"DB!1000.1", "DB!1001.1"},
     .remembered = {{u"do_merge", 0}, {u"how_to_save", 0}, {u"saver_new_related", 0}},
     .steps = {merge_ok, failure_box_closed},
     .stored = {{.id = "DB!1002.1", .name = "scan", .pages = {"Scanned page"}}},
     .records = {"ERROR: CConvUtils::PrintPDFWithHelper() -> false",
                 "DMS_connector_handler::save_file_to_DMS() -> DB!1002.1"},
     .not_in_diagnostics = {"scan.xps\" \"", "CallP4ToPDFConvert() -> false"},
     .check = xps_in_capitals_went_to_the_print_program,
     .status = 1,
     .errors = {"ZeltGateWay: Scan (DB!1000.1): not converted: *"}},
    {.name = "EveryConversionFailingWithMerge",
     .documents = {{"Bad one.pdf", kind::broken, {}}, {"Bad two.pdf", kind::broken, {}}},
     .refs = {"DB!1000.1", "DB!1001.1"},
     .remembered = {{u"do_merge", 1}, {u"how_to_save", 0}},
     .steps = {merge_ok, failure_box_closed},
     .records = {"ERROR: CConvUtils::PrintPDFWithHelper() -> false", "ERROR: CConvUtils::PrintPDFWithHelper() -> false",
                 "DMS_connector_handler::close_dms_file(\"LocalDMS\", \"DB!1000.1\")"},
     .not_in_diagnostics = {"create_com_object(", "save_file_to_DMS"},
     .status = 1,
     .errors = {"ZeltGateWay: Bad one (DB!1000.1): not converted: *",
                "ZeltGateWay: Bad two (DB!1001.1): not converted: *"}},
    {.name = "AssistantWithTheSecondNotFetchable",
     .documents = {{"Notes.txt", kind::text, {"Notes line"}}},
     .refs = {"DB!1000.1", "DB!1999.1"},
     // Closed with its Close button (Alt+L).
     .steps = {{"Convert Assistant", "", "alt+l", assistant_runs_on_the_list}, failure_box_closed},
     .records = {"DMS_connector_handler::get_localfilename() -> {cache}/zentrik/dms/*/Notes.txt",
                 "DMS_connector_handler::close_dms_file(\"LocalDMS\", \"DB!1000.1\")",
                 "DMS_connector_handler::close_dms_file() -> S_OK",
                 "gwysupport->SelectDocItem(\"LocalDMS\", \"{store}\", " + quoted(ref_1999) +
                     ") -> ERROR, internalId = nullptr!",
                 "ERROR: open_cassistant_task::do_work() can't download file: " + quoted(ref_1999),
                 "DMS_connector_handler::~DMS_connector_handler"},
     .check = assistant_left_nothing,
     .assistant = true,
     .status = 1,
     .errors = {"ZeltGateWay: DB!1999.1: not found: *"}},
    // Three documents merged, the middle one missing: the other two are
    // merged and stored, and the run names the missing one.
    {.name = "PartialMerge",
     .documents = {{"Alpha.pdf", kind::pdf, {"Alpha page one", "Alpha page two"}},
                   {"Beta.pdf", kind::pdf, {"Beta page one"}}},
     .refs = {"DB!1000.1", "DB!1001.1", "DB!1500.1"},
     .remembered = {{u"do_merge", 1}, {u"how_to_save", 0}, {u"saver_new_related", 0}},
     .steps = {merge_ok, failure_box_closed},
     .stored = {{.id = "DB!1002.1",
                 .name = "Alpha",
                 .pages = {"Alpha page one", "Alpha page two", "Beta page one"},
                 .outline = "Alpha@1,Beta@3"}},
     .status = 1,
     .errors = {"ZeltGateWay: DB!1500.1: not found: *"}},
    // Each way a link fails: the box, one line per document on standard
    // error, exit status 1, nothing stored.
    {.name = "MalformedLink",
     .documents = {report},
     .steps = {failure_box_closed},
     .status = 1,
     .errors = {"ZeltGateWay: the link 'zeltgateway://CP&LocalDMS&{store}' is malformed: a link reads "
                "zeltgateway://CP&CONNECTOR&SERVER?CUSTOMER&LIBRARY&DOCUMENT *"},
     .link = "zeltgateway://CP&LocalDMS&{store}"},
    {.name = "LinkNamingNoDocuments",
     .documents = {report},
     .steps = {failure_box_closed},
     .records = {"ERROR: create_pdf_task::do_work() nothing to do."},
     .status = 1,
     .errors = {"ZeltGateWay: the link names no documents"},
     .link = "zeltgateway://x?CP&LocalDMS&{store}"},
    {.name = "UnknownConnector",
     .documents = {report},
     .steps = {failure_box_closed},
     .status = 1,
     .errors = {"ZeltGateWay: DB!1000.1: no connector called 'Nope' is installed; check the link or run "
                "ZeltGateWay doctor"},
     .link = "zeltgateway://CP&Nope&{store}?0&DB&1000.1"},
    {.name = "DocumentNotInTheStore",
     .documents = {report},
     .refs = {"DB!1999.1"},
     .steps = {failure_box_closed},
     .records = {"gwysupport->SelectDocItem(\"LocalDMS\", \"{store}\", " + quoted(ref_1999) +
                     ") -> ERROR, internalId = nullptr!",
                 "ERROR: create_pdf_task::do_work() can't download file: " + quoted(ref_1999)},
     .status = 1,
     .errors = {"ZeltGateWay: DB!1999.1: not found: there is no document DB!1999.1 in the store {store}; "
                "check the link"}},
    // Each thing that is missing is named: the folder, the library, the server.
    {.name = "StoreFolderMissing",
     .documents = {report},
     .steps = {failure_box_closed},
     .status = 1,
     .errors = {"ZeltGateWay: DB!1000.1: not found: the store folder {store}-gone does not exist; check the link"},
     .link = "zeltgateway://CP&LocalDMS&{store}-gone?0&DB&1000.1"},
    {.name = "LibraryMissing",
     .documents = {report},
     .steps = {failure_box_closed},
     .status = 1,
     .errors = {"ZeltGateWay: Nope!1000.1: not found: there is no library Nope in the store {store}; check the link"},
     .link = "zeltgateway://CP&LocalDMS&{store}?0&Nope&1000.1"},
    {.name = "WebDavServerDown",
     .documents = {report},
     .steps = {failure_box_closed},
     .status = 1,
     .errors = {"ZeltGateWay: DB!1000.1: the document store's server http://127.0.0.1:1 cannot be reached; check "
                "the network and the link"},
     .link = "zeltgateway://CP&WebDAV&http://127.0.0.1:1/dav?0&DB&1000.1"},
    {.name = "CommandWordInSmallLetters",
     .documents = {report},
     .steps = {failure_box_closed},
     .status = 1,
     .errors = {"ZeltGateWay: the link 'zeltgateway://cp&LocalDMS&{store}?0&DB&1000.1' is malformed: CP and CWA are "
                "written in capitals *"},
     .link = "zeltgateway://cp&LocalDMS&{store}?0&DB&1000.1"},
    {.name = "LibreOfficeMissing",
     .documents = {{"Alpha.odt", kind::odt, {"Alpha"}}},
     .refs = {"DB!1000.1"},
     .remembered = {{u"how_to_save", 0}},
     .steps = {failure_box_closed},
     .records = {"ERROR: CConvUtils::PrintPDFWithHelper() -> false"},
     .status = 1,
     .errors = {"ZeltGateWay: Alpha (DB!1000.1): not converted: LibreOffice is missing or failed (run ZeltGateWay "
                "doctor)*"},
     .prepare = [](gateway_e2e& run) { run.set_environment("DRENNET_SOFFICE", run.path("no/soffice")); }},
};

// Each row is passed by value as the test parameter.
class EndToEnd : public ::testing::TestWithParam<e2e_case> {};

TEST_P(EndToEnd, Runs) {
    const e2e_case& c = GetParam();
    // Building the run makes its folders, registry values, store and notification bus.
    gateway_e2e run;
    // Setup reports problems with EXPECT, which does not stop the test; this stops it before a run
    // on a broken setup.
    ASSERT_FALSE(::testing::Test::HasFailure());
    // Adds the documents in order so they take ids from DB!1000.1 upwards.
    const std::vector<std::string> ids = run.add_documents(c.documents);
    // Set before the gateway starts so it can read the choices.
    for (const auto& [name, value] : c.remembered)
        gateway_e2e::remember(name, value);
    // Counted so that the versions this run adds can be told apart afterwards.
    const std::vector<std::string> before = run.documents();
    // Copied because the row is const and `typed` must be expanded with this run's paths, as in
    // "{home}/Documents/Copy of Report.pdf"; titles and keys are used as written.
    std::vector<dialog_step> steps = c.steps;
    for (dialog_step& step : steps)
        step.typed = expand(step.typed, run);
    // Runs after setup and before start(), which is when run_environment() reads the extra
    // variables.
    if (c.prepare)
        c.prepare(run);

    // Returns the gateway's standard error. run() waits up to 150 s and expects `c.status` as the
    // exit status.
    const std::string errors =
        run.run(c.link.empty() ? run.url(c.assistant, c.refs) : expand(c.link, run), steps, c.status);

    // Lists the store again to see what was added.
    const std::vector<std::string> after = run.documents();
    // Takes the entries past the count seen before. For example, 1 before and 2 after leaves the
    // second entry. min() gives an empty list, not an invalid iterator, if the list got shorter.
    std::vector<std::string> added(after.begin() + static_cast<long>(std::min(before.size(), after.size())),
                                   after.end());
    std::vector<std::string> expected_ids;
    for (const stored_document& document : c.stored)
        expected_ids.push_back(document.id);
    // Sorted so the order the store lists them in does not matter; `stored` must then be given in
    // sorted id order.
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, expected_ids);
    // Each stored document is checked through the store tool rather than through the gateway.
    for (const stored_document& document : c.stored) {
        SCOPED_TRACE(document.id);
        // The fields of `zdms show`, keyed by the text before ": ".
        auto fields = run.show(document.id);
        EXPECT_EQ(fields["name"], document.name);
        EXPECT_EQ(fields["extension"], "pdf");
        EXPECT_EQ(fields["related"], document.related);
        // Exports the content to scratch/export.pdf, overwriting the previous export, and reads it
        // back.
        const pdf_facts facts = run.content(document.id);
        EXPECT_TRUE(facts.valid);
        EXPECT_EQ(facts.page_texts, document.pages);
        // An empty outline means the row does not check the outline.
        if (!document.outline.empty()) {
            EXPECT_EQ(facts.outline, document.outline);
        }
    }

    // Kept for the failure dump at the end as well as for matching.
    const std::vector<std::string> records = run.records();
    // The position the next pattern starts searching from, so each record can match at most one
    // pattern.
    size_t next = 0;
    for (const std::string& pattern : c.records) {
        const std::string expanded = expand(pattern, run);
        // Skips records that do not match, leaving `next` on the first one that does.
        while (next < records.size() && !matches(expanded, records[next]))
            ++next;
        // If nothing matched, `next` equals the size; the ++ below moves past it, so every later
        // pattern fails as well.
        EXPECT_LT(next, records.size()) << "no record, in order, matching " << expanded;
        ++next;
    }
    // Every record has already matched a pattern in order, so equal counts mean there is no record
    // besides them.
    if (c.whole_log) {
        EXPECT_EQ(records.size(), c.records.size());
    }
    // Reads the whole log, including lines that are not records, and searches for the plain text.
    for (const std::string& text : c.not_in_diagnostics)
        EXPECT_EQ(run.diagnostics().find(expand(text, run)), std::string::npos) << text;
    if (c.check)
        c.check(run);
    // Other programs the gateway starts share its standard error, so only the gateway's own
    // prefixed lines are compared.
    std::vector<std::string> lines;
    std::istringstream error_text(errors);
    // The rfind at 0 tests that the line starts with the prefix.
    for (std::string line; std::getline(error_text, line);)
        if (line.rfind("ZeltGateWay: ", 0) == 0)
            lines.push_back(line);
    // A mismatch in count is reported, and the lines they share are still compared one by one
    // below.
    EXPECT_EQ(lines.size(), c.errors.size()) << errors;
    for (size_t i = 0; i < std::min(lines.size(), c.errors.size()); ++i)
        EXPECT_TRUE(matches(expand(c.errors[i], run), lines[i])) << lines[i] << "\nis not\n" << c.errors[i];
    // Expanded because notifications can name paths such as the local copy under "{home}".
    std::vector<std::string> notified;
    for (const std::string& line : c.notified)
        notified.push_back(expand(line, run));
    EXPECT_EQ(run.notified(), notified);
    // Checks for temporary PDFs and run folders, an empty DMS cache and a sound store.
    run.expect_clean_end();
    // Covers failures from every check above, including the clean end, and appends the records
    // read earlier so the failure shows what the gateway did.
    if (::testing::Test::HasFailure()) {
        std::string log;
        for (const std::string& record : records)
            log += record + "\n";
        ADD_FAILURE() << "the run's records:\n" << log;
    }
}

// Names each instance after its row, for example Cases/EndToEnd.Runs/PartialMerge.
INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<e2e_case>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Two runs at once, each converting a document called Report: each run's
// PDF lives in a folder of its own, so neither stores the other's.
TEST(EndToEndTogether, TwoRunsNeverShareTheirPdfs) {
    // A single store and desktop shared by both gateway processes.
    gateway_e2e run;
    // Added in two calls with the same file name; they become DB!1000.1 and DB!1001.1, as
    // `expected` below assumes.
    const std::vector<std::string> ids = run.add_documents({{"Report.pdf", kind::pdf, {"First report"}}});
    const std::vector<std::string> more = run.add_documents({{"Report.pdf", kind::pdf, {"Second report"}}});
    // Both choices are set before either run starts. With saver_new_related set to 1, each stored
    // PDF is related to its source, which is how the check below tells the runs apart.
    gateway_e2e::remember(u"how_to_save", 0);
    gateway_e2e::remember(u"saver_new_related", 1);

    // Started without answering, so both runs reach their question.
    auto first = run.start(run.url(false, ids));
    auto second = run.start(run.url(false, more));
    // Both questions up before either is answered: each run's PDF exists
    // at the same time, and a question that opens while another is being
    // answered cannot take that answer's keys.
    for (int i = 0; i < 1500 && run.driver().count_shown("Save As") < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // On failure the message carries the path of a screenshot.
    EXPECT_EQ(run.driver().count_shown("Save As"), 2u) << run.screenshot();
    // Each step waits for a "Save As" window of its own and answers it.
    run.answer({how_to_save_ok, how_to_save_ok});
    // Each run must exit with status 0.
    gateway_e2e::finish(*first);
    gateway_e2e::finish(*second);

    // The text each source document was made with.
    const struct {
        const char* source;
        const char* text;
    } expected[] = {{"DB!1000.1", "First report"}, {"DB!1001.1", "Second report"}};
    // Either run may store first, so each new id is looked up by its related source, not by its
    // place in the order.
    for (const std::string& id : {std::string("DB!1002.1"), std::string("DB!1003.1")}) {
        SCOPED_TRACE(id);
        const std::string related = run.show(id)["related"];
        // Finds the source the stored PDF is related to.
        const auto match =
            std::find_if(std::begin(expected), std::end(expected), [&](const auto& e) { return related == e.source; });
        // An unknown source ends the test here, before its content is read.
        ASSERT_NE(match, std::end(expected)) << related;
        // The PDF must hold only its own run's page; a PDF converted from the other run's document
        // would show the other text.
        EXPECT_EQ(run.content(id).page_texts, std::vector<std::string>{match->text});
    }
    // Checks that both runs together left no temporary PDFs or open DMS documents and that the
    // store is sound.
    run.expect_clean_end();
}

}  // namespace
