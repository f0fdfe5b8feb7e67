// drennet with the real LibreOffice on saved messages: real ones from mail
// clients and Outlook (messages/, see SOURCES.md there) and ones built
// here for what real ones rarely show, through the resident converter and
// cold alike. Each gives one PDF: the header block and body, then each
// attachment, with one outline entry for each.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pdf_facts.h"
#include "tests/support/process_ended.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/run_captured.h"
#include "tests/support/sample_pdf.h"
#include "tests/support/temp_folder.h"
#include "tests/suite/drennet/warm_or_cold.h"

namespace {

namespace fs = std::filesystem;

const std::string samples = std::string(TEST_SOURCE_DIR) + "/messages/";

// Each test here runs twice, once for each parameter value given at the end of the file.
// WarmOrCold supplies folder_ and tmpdir_, sets TMPDIR and the resident-converter setting before
// each test, and ends the resident converter after it.
class Messages : public WarmOrCold {
protected:
    // "messages" names this fixture's temporary folder.
    Messages() : WarmOrCold("messages") {}

    // Runs drennet on one source and returns its exit status and captured output.
    captured_run convert(const std::string& source, const std::string& target) {
        // Each call gets a fresh working folder, run-1, run-2 and so on, counted by runs_.
        // Whatever one conversion leaves in its working folder therefore cannot affect the next
        // one in the same test.
        const std::string scratch = folder_.path() + "/run-" + std::to_string(++runs_);
        fs::create_directories(scratch);
        return run_captured({DRENNET_PATH, "/p", source, target, "/noviewpdf"}, scratch);
    }

    // Puts a newline after each page's text, so one search covers the whole document. A phrase
    // broken across two pages is still not found.
    std::string text_of(const pdf_facts& facts) const {
        std::string text;
        for (const std::string& page : facts.page_texts)
            text += page + "\n";
        return text;
    }

    // Processes of drennet's run still alive: any whose command line names
    // this test's temporary folder (the reader, bwrap, a cold office).
    std::vector<std::string> processes_left() const {
        std::vector<std::string> left;
        // Every all-digit entry of /proc is a process. Other names, such as self, are skipped, and
        // so are processes that have already ended.
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string pid = entry.path().filename();
            if (pid.find_first_not_of("0123456789") != std::string::npos || process_ended(std::stoi(pid)))
                continue;
            // cmdline separates arguments with NUL bytes. Turning them into spaces lets find match
            // across the whole command line.
            std::string command = read_whole_file(entry.path() / "cmdline");
            for (char& c : command)
                if (c == '\0')
                    c = ' ';
            // The resident converter's server and worker are not counted. They may name the
            // folder, but they are meant to keep running until TearDown ends the server.
            if (command.find(tmpdir_) != std::string::npos && command.find("drennet-server") == std::string::npos &&
                command.find("drennet-worker") == std::string::npos)
                left.push_back(pid + ": " + command);
        }
        return left;
    }

    // Counts this test's convert calls and numbers their working folders.
    int runs_ = 0;
};

// A message built here: headers, then the body as given.
void write_file(const std::string& path, const std::string& content) {
    // Writes the bytes unchanged and replaces any earlier file. The stream is a temporary, so it
    // is flushed and closed before the function returns.
    std::ofstream(path, std::ios::binary) << content;
}

// Standard base64 encoding. Each three input bytes form a 24-bit group, which is cut into four
// 6-bit indexes into digits. A final lone byte yields two digits and "==", and a final pair yields
// three digits and "=".
std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<uint8_t>(bytes[i + 2]);
        text += digits[group >> 18 & 63];
        text += digits[group >> 12 & 63];
        text += i + 1 < bytes.size() ? digits[group >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? digits[group & 63] : '=';
        // A full line of 76 digits plus its newline takes 77 characters, so a line is full
        // whenever the size is 76 past a multiple of 77. After 19 groups the size is 76, and the
        // newline makes it 77. After 19 more groups it is 153, which is again 76 mod 77. The last
        // line gets no newline: 600 bytes give 800 digits, that is 10 full lines and a last line
        // of 40.
        if (text.size() % 77 == 76)
            text += "\n";
    }
    return text;
}

// A multipart/mixed message of `parts` (each with its own headers).
std::string mixed_message(const std::string& subject, const std::vector<std::string>& parts,
                          const std::string& boundary = "b0undary") {
    // Sender, recipient and date are fixed, and the subject and boundary come from the caller. The
    // empty line ends the headers.
    std::string message = "From: Ada Clerk <ada@example.org>\nTo: Bob <bob@example.org>\nSubject: " + subject +
                          "\nDate: Tue, 03 Mar 2026 09:15:00 +0100\nMIME-Version: 1.0\n"
                          "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n";
    // Each part follows its own boundary line. The closing boundary with two trailing dashes ends
    // the multipart; endless.eml below is built by hand without it.
    for (const std::string& part : parts)
        message += "--" + boundary + "\n" + part + "\n";
    return message + "--" + boundary + "--\n";
}

// A UTF-8 plain-text part. The empty line separates the part's headers from its text.
std::string text_part(const std::string& text) {
    return "Content-Type: text/plain; charset=utf-8\n\n" + text + "\n";
}

// The file name goes into both the type and the disposition headers. The bytes are base64-encoded,
// so binary content such as an archive or a PDF passes through the text message intact.
std::string file_part(const std::string& name, const std::string& type, const std::string& bytes) {
    return "Content-Type: " + type + "; name=\"" + name + "\"\nContent-Disposition: attachment; filename=\"" + name +
           "\"\nContent-Transfer-Encoding: base64\n\n" + base64(bytes) + "\n";
}

// Embeds a whole message, unencoded, as an attached part. Each call adds one level of nesting.
std::string message_part(const std::string& message) {
    return "Content-Type: message/rfc822\nContent-Disposition: attachment\n\n" + message;
}

// Each real message: what its PDF must show.
struct real_message {
    // File name under samples.
    std::string file;
    std::string subject;
    std::string sender;      // "" for an item saved before it had one
    std::string first_line;  // of the body, "" when it has none
    // Names that must appear in the text and also, in this order, as outline titles after
    // "Message".
    std::vector<std::string> attachments;
};

// Every check is a substring search. An empty sender or first line therefore passes for any text,
// since find("") returns 0.
const std::vector<real_message> real_messages = {
    {"attachment_only_email.eml", "this message JUST contains an attachment", "rfinnie@domain.dom", "", {"blah.gz"}},
    {"attachment_with_encoded_name.eml", "Fwd: Signed email causes file attachments", "xxxxxxxxx.xxxxxxx@gmail.com",
     "We should not include these files or vcards as attachments.", {"Pitbull.mp3"}},
    {"attachment_with_quoted_filename.eml", "Eelanalüüsi päring", "jeff@37signals.com", "",
     {"Eelanalüüsi päring.jpg"}},
    {"japanese_shift_jis.eml", "test", "xxxxxxx@docomo.ne.jp", "あいうえお", {}},
    {"multiple_content_types.eml", "Redacted", "redacted@flashmail.net",
     "This is a multi-part message in MIME format.", {}},
    {"raw_email2.eml", "Fwd: Signed email causes file attachments", "xxxxxxxxx.xxxxxxx@gmail.com",
     "We should not include these files or vcards as attachments.", {"smime.p7s"}},
    {"raw_email7.eml", "testing", "foo@example.com", "This is the first part.", {"test.rb", "test.pdf", "smime.p7s"}},
    {"raw_email_reply.eml", "Re: Test reply email", "xxxxxxxx@xxx.org", "Message body", {}},
    {"note.msg", "note sample", "", "Just any information to store in Outlook", {}},
    {"qwerty_1-orig.msg", "qwerty", "", "Charles Lowe", {}},
    {"qwerty_3.msg", "qwerty", "", "Charles Lowe", {}},
    {"swetlana-novikova.msg", "Swetlana Novikova", "Shkolnik M.I.", "", {}},
    {"test_Blammo.msg", "BlammoBlammo", "TripleNickel@mapi32.net", "Blam", {}},
};

// The titles of the outline's top-level entries, in order.
std::vector<std::string> top_titles(const std::string& outline) {
    // Walks an outline written as title@page, with entries separated by commas and children in
    // braces. Traced on "Message@1,A@3{B@3},C@5": the braces raise the depth, so B is skipped.
    // Each '@' stops collecting until the next top-level comma. C is added after the loop. The
    // result is Message, A, C.
    std::vector<std::string> titles;
    int depth = 0;
    std::string title;
    bool in_title = true;
    for (char c : outline) {
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            --depth;
        } else if (depth == 0 && c == ',') {
            titles.push_back(title);
            title.clear();
            in_title = true;
        } else if (depth == 0 && c == '@') {
            in_title = false;
        } else if (depth == 0 && in_title) {
            title += c;
        }
    }
    // Only a non-empty last title is added, so a trailing comma adds no empty entry. An empty
    // title between two commas is still kept. An empty outline gives no titles.
    if (!title.empty())
        titles.push_back(title);
    return titles;
}

// All real messages are checked in one test, and SCOPED_TRACE tags each failure with its file. A
// failed ASSERT ends the whole test body, so the messages after it are not checked.
TEST_P(Messages, RealMessagesBecomeOnePdfEach) {
    for (const real_message& message : real_messages) {
        SCOPED_TRACE(message.file);
        const std::string pdf = folder_.path() + "/" + message.file + ".pdf";
        const captured_run run = convert(samples + message.file, pdf);
        ASSERT_EQ(run.status, 0) << run.err;
        const pdf_facts facts = read_pdf_facts(pdf, folder_.path());
        ASSERT_TRUE(facts.valid);
        const std::string text = text_of(facts);
        EXPECT_NE(text.find(message.subject), std::string::npos) << text;
        EXPECT_NE(text.find(message.sender), std::string::npos) << text;
        EXPECT_NE(text.find(message.first_line), std::string::npos) << text;
        // The first top-level entry stands for the message itself, and one entry follows for each
        // attachment.
        std::vector<std::string> expected_titles = {"Message"};
        for (const std::string& attachment : message.attachments) {
            EXPECT_NE(text.find(attachment), std::string::npos) << text;
            expected_titles.push_back(attachment);
        }
        std::vector<std::string> titles = top_titles(facts.outline);
        ASSERT_EQ(titles.size(), expected_titles.size()) << facts.outline;
        // Each title only has to contain the expected name, so extra text around the name passes.
        for (size_t i = 0; i < titles.size(); ++i)
            EXPECT_NE(titles[i].find(expected_titles[i]), std::string::npos) << facts.outline;
    }
}

// One message holding a body, a two-page PDF, an archive and a nested message that has its own
// attachment. The test checks the page order, the outline and the embedded archive.
TEST_P(Messages, AttachmentsFollowInTheMessagesOrder) {
    const std::string attached_pdf = folder_.path() + "/Minutes.pdf";
    // The attached PDF is made here first, and its bytes are read back into the message.
    write_sample_pdf(attached_pdf, {"MINUTES PAGE ONE", "MINUTES PAGE TWO"});
    const std::string inner = mixed_message("Inner note", {text_part("INNER BODY LINE"),
                                                           file_part("inner.txt", "text/plain", "INNER ATTACHED TEXT\n")});
    const std::string source = folder_.path() + "/Filed.eml";
    write_file(source, mixed_message("Filed correspondence",
                                     {text_part("OUTER BODY LINE"),
                                      file_part("Minutes.pdf", "application/pdf", read_whole_file(attached_pdf)),
                                      file_part("bundle.zip", "application/zip", "PK\x05\x06" + std::string(18, '\0')),
                                      message_part(inner)}));
    const std::string pdf = folder_.path() + "/Filed.pdf";
    const captured_run run = convert(source, pdf);
    ASSERT_EQ(run.status, 0) << run.err;
    const pdf_facts facts = read_pdf_facts(pdf, folder_.path());
    ASSERT_TRUE(facts.valid);
    const std::string text = text_of(facts);
    for (const char* shown : {"Filed correspondence", "ada@example.org", "Tue, 03 Mar 2026 09:15:00 +0100",
                              "OUTER BODY LINE", "Minutes.pdf", "bundle.zip", "(not converted: an archive)",
                              "INNER BODY LINE", "INNER ATTACHED TEXT"}) {
        SCOPED_TRACE(shown);
        EXPECT_NE(text.find(shown), std::string::npos) << text;
    }
    // The attached PDF's own pages, with their text, right after the message's.
    const auto page_one = std::find(facts.page_texts.begin(), facts.page_texts.end(), "MINUTES PAGE ONE");
    ASSERT_NE(page_one, facts.page_texts.end()) << text;
    ASSERT_NE(page_one + 1, facts.page_texts.end());
    EXPECT_EQ(page_one[1], "MINUTES PAGE TWO");
    // The 1-based page number of the attached PDF's first page. If it is the third entry of
    // page_texts, minutes is 3.
    const int minutes = static_cast<int>(page_one - facts.page_texts.begin()) + 1;
    EXPECT_EQ(top_titles(facts.outline), (std::vector<std::string>{"Message", "Minutes.pdf", "bundle.zip",
                                                                   "Inner note.eml"}))
        << facts.outline;
    // The PDF attachment's entry must point at its own first page.
    EXPECT_NE(facts.outline.find("Minutes.pdf@" + std::to_string(minutes)), std::string::npos) << facts.outline;
    // The nested message's own entries under its own.
    EXPECT_NE(facts.outline.find("Inner note.eml@" + std::to_string(minutes + 2) + "{Message@" +
                                 std::to_string(minutes + 2) + ",inner.txt@"),
              std::string::npos)
        << facts.outline;
    // The archive travels inside the PDF as it was.
    const captured_run attachments = run_captured({"/usr/bin/qpdf", "--list-attachments", pdf}, folder_.path());
    EXPECT_NE(attachments.out.find("bundle.zip"), std::string::npos) << attachments.out;
}

// Bad input: each fails alone, with its reason, and leaves neither a PDF
// nor a process.
TEST_P(Messages, BadMessagesFailWithTheirReason) {
    // 10000 attachment parts, named p0.txt to p9999.txt, far beyond the limit of 1000 named in the
    // expected reason. The closing boundary is added where the case is built.
    std::string many_parts;
    for (int i = 0; i < 10000; ++i)
        many_parts += "--many\nContent-Type: text/plain\nContent-Disposition: attachment; filename=\"p" +
                      std::to_string(i) + ".txt\"\n\npart\n";
    // Level 5 is the innermost message. Each pass wraps the previous message as an attachment, so
    // level 1 holds messages nested four deep, one more than the limit of 3.
    std::string nested = mixed_message("level 5", {text_part("deepest")});
    for (int level = 4; level >= 1; --level)
        nested = mixed_message("level " + std::to_string(level), {message_part(nested)});
    // Cut in the middle of its attachment's base64 lines.
    const std::string cut_message =
        mixed_message("cut", {text_part("body"), file_part("a.txt", "text/plain", std::string(600, 'a'))});
    // One real .msg file, reused for two broken copies: one overwritten in place at the same size,
    // one cut in half.
    const std::string outlook = read_whole_file(samples + "test_Blammo.msg");
    std::string damaged_outlook = outlook;
    // The sector allocation table's place in the header, pointed nowhere.
    for (size_t at = 0x4C; at < 0x4C + 16; ++at)
        damaged_outlook[at] = '\x7f';
    // The binary case passes a length of 16, so its NUL bytes stay in the string; a plain C string
    // would end at the first one.
    const struct {
        std::string name;
        std::string content;
        std::string reason;
    } cases[] = {
        {"notes.eml", "just some words\nand more words\n", "notes.eml is not a valid .eml document"},
        {"picture.eml", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "picture.eml is not a valid .eml document"},
        {"letter.msg", "From: a@example.org\nSubject: not outlook\n\nbody\n", "letter.msg is not a valid .msg document"},
        {"cut.eml", cut_message.substr(0, cut_message.size() - 40), "cut.eml is cut short"},
        {"endless.eml",
         "From: a@example.org\nSubject: endless\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"x\"\n\n"
         "--x\nContent-Type: text/plain\n\nno closing line, ever\n",
         "endless.eml has a multipart that never ends"},
        {"damaged.msg", damaged_outlook, "damaged.msg is not a valid .msg document"},
        {"halved.msg", outlook.substr(0, outlook.size() / 2), "halved.msg is not a valid .msg document"},
        {"many.eml",
         "From: a@example.org\nSubject: many\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"many\"\n\n" +
             many_parts + "--many--\n",
         "many.eml has more than 1000 parts"},
        {"nested.eml", nested, "nested.eml holds messages nested deeper than 3"},
    };
    // Every case is written into the shared folder and converted on its own.
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.name);
        const std::string source = folder_.path() + "/" + bad.name;
        write_file(source, bad.content);
        const std::string pdf = source + ".pdf";
        const captured_run run = convert(source, pdf);
        // Every bad input must exit with status 3. Using rfind at position 0 makes this a prefix
        // test: the error has to begin with "drennet: " followed by the reason.
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_EQ(run.err.rfind("drennet: " + bad.reason, 0), 0u) << run.err;
        // No PDF may be left, not even a partial one. No reader, sandbox or cold office process
        // may still name the temporary folder.
        EXPECT_FALSE(fs::exists(pdf));
        EXPECT_EQ(processes_left(), std::vector<std::string>{});
    }
}

// A reader gone wrong (taken over by a hostile message) can write only its
// folder, but it could leave links there to the user's files: drennet
// follows none of them into the office or the PDF.
TEST(MessageReaderOutput, LinksToTheUsersFilesAreRefused) {
    // Its own temporary folder, because this test is not parameterized and has no fixture.
    const temp_folder folder("reader-links");
    const std::string bin = folder.path() + "/bin";
    fs::create_directories(bin);
    // Working from a copy lets the test place its own drennet-message next to it.
    fs::copy_file(DRENNET_PATH, bin + "/drennet");
    const std::string secret = folder.path() + "/secret.txt";
    // A file outside the reader's folder that the links below point at.
    write_file(secret, "PAYSLIP SECRET 4242\n");
    const struct {
        const char* name;
        std::string script;
    } cases[] = {
        {"an attachment that links to a file",
         "mkdir -p \"$2/parts/1\" && echo '<!--attachments-->' > \"$2/message.html\" && "
         "ln -s " + secret + " \"$2/parts/1/pay.txt\" && printf '20\\tparts/1/pay.txt\\tpay.txt\\n' > \"$2/parts.txt\""},
        {"a folder that links elsewhere",
         "mkdir -p \"$2/parts\" && echo '<!--attachments-->' > \"$2/message.html\" && "
         "ln -s " + folder.path() + " \"$2/parts/1\" && printf '20\\tparts/1/secret.txt\\tpay.txt\\n' > \"$2/parts.txt\""},
        {"a page that links to a file",
         "mkdir -p \"$2/parts\" && ln -s " + secret + " \"$2/message.html\" && : > \"$2/parts.txt\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites the script. Its second argument is the folder it must fill: the
        // script writes message.html and parts.txt there, and places a symbolic link as a part
        // file, as a part folder, or as the page itself.
        write_file(bin + "/drennet-message", "#!/bin/sh\n" + c.script + "\n");
        // owner_all is mode 0700, which is enough to execute the script.
        fs::permissions(bin + "/drennet-message", fs::perms::owner_all);
        write_file(folder.path() + "/Letter.eml", "From: a@example.org\nSubject: x\n\nbody\n");
        // env sets DRENNET_SOFFICE and TMPDIR for this run only, so the test's own environment
        // stays unchanged.
        const captured_run run = run_captured(
            {"/usr/bin/env", "DRENNET_SOFFICE=/usr/bin/soffice", "TMPDIR=" + folder.path(), bin + "/drennet", "/p",
             folder.path() + "/Letter.eml", folder.path() + "/Letter.pdf", "/noviewpdf"},
            folder.path());
        EXPECT_EQ(run.status, 3) << run.err;
        // All three link kinds must fail with the same message. It names lstat, which examines the
        // link itself rather than what it points to.
        EXPECT_EQ(run.err.rfind("drennet: Letter.eml could not be read as a message (lstat(", 0), 0u) << run.err;
        EXPECT_FALSE(fs::exists(folder.path() + "/Letter.pdf"));
    }
}

// /formats prints one line per extension: the extension, a tab, then a description.
TEST(Formats, EachTakenExtensionOnceWithHowItIsRead) {
    const temp_folder scratch("formats");
    const captured_run run = run_captured({DRENNET_PATH, "/formats"}, scratch.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> how;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        // emplace returns false in second when the key is already present, which catches an
        // extension printed twice.
        EXPECT_TRUE(how.emplace(line.substr(0, tab), line.substr(tab + 1)).second) << "twice: " << line;
    }
    // Only a prefix of each description is checked, so the rest, such as a library's version, may
    // vary.
    const struct {
        const char* extension;
        const char* starts;
    } rows[] = {
        {".eml", "message: header block, body and each attachment in one PDF (GMime 3."},
        {".msg", "message: header block, body and each attachment in one PDF (GMime 3."},
        {".docx", "office document: LibreOffice, opened as \"MS Word 2007 XML\""},
        {".pdf", "PDF: checked with qpdf and copied"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.extension);
        // contains is checked first because operator[] would otherwise insert an empty entry for a
        // missing extension.
        ASSERT_TRUE(how.contains(row.extension)) << run.out;
        EXPECT_EQ(how[row.extension].rfind(row.starts, 0), 0u) << how[row.extension];
    }
}

// Bool yields false and then true, so every Messages test runs Cold first and then Warm. The
// lambda turns the parameter into the test name's suffix.
INSTANTIATE_TEST_SUITE_P(WarmAndCold, Messages, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Warm" : "Cold"; });

}  // namespace
