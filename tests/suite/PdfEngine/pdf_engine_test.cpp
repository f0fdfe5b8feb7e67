// The engine as the gateway meets it: created by class identifier from the
// registry store, used through IPdfEngineDocument's entries.
#include "include/zentrik/pdf_engine.h"

#include <gtest/gtest.h>

#include <fstream>

#include "ConvUtils/create_com_object.h"
#include "platform/text/utf.h"
#include "tests/support/temp_registry.h"
#include "tests/support/pdf_facts.h"
#include "tests/support/sample_pdf.h"
#include "tests/support/temp_folder.h"

namespace {

// Each test registers PDF_ENGINE_PATH as the in-process server for CLSID_PdfEngine in the
// temporary registry. It then creates the engine through create_com_object and initialises it with
// empty options. A failed ASSERT in SetUp stops the test before its body runs.
class PdfEngine : public ::testing::Test {
protected:
    void SetUp() override {
        temp_registry::store(platform::registry_hive::local_machine,
                             u"Software\\Classes\\CLSID\\" + guid_text(CLSID_PdfEngine) + u"\\InprocServer32", u"",
                             platform::text_value(platform::to_utf16(PDF_ENGINE_PATH)));
        ASSERT_EQ(create_com_object(CLSID_PdfEngine, IID_IPdfEngineDocument, reinterpret_cast<void**>(engine_.put())),
                  S_OK);
        ASSERT_EQ(engine_->Initialize(u""), S_OK);
    }

    // Gives the UTF-16 path of a file in this test's folder, which is the form the engine's
    // entries take.
    std::u16string path(const char* name) const { return platform::to_utf16(dir_.path() + "/" + name); }

    temp_registry registry_;
    temp_folder dir_{"engine"};
    zentrik::com_ptr<IPdfEngineDocument> engine_;
};

TEST_F(PdfEngine, OpenInsertSaveCloseMergesIntoTheFirstFile) {
    write_sample_pdf(dir_.path() + "/Contract.pdf", {"C1", "C2"}, {{"Terms", 1}});
    write_sample_pdf(dir_.path() + "/Invoice 7.pdf", {"I1"}, {{"Total", 0}});
    write_sample_pdf(dir_.path() + "/Memo.pdf", {"M1"});

    // -1 is set first so that the check below shows Open really wrote a number.
    int32_t document = -1;
    ASSERT_EQ(engine_->Open(path("Contract.pdf").c_str(), &document, ""), S_OK);
    EXPECT_NE(document, -1);
    // An empty title uses the file name, "Invoice 7", while "Note" below replaces Memo's name. The
    // other texts accept null as well as empty.
    EXPECT_EQ(engine_->InsertPages(document, path("Invoice 7.pdf").c_str(), u"", u"", u"", u"", "", 0), S_OK);
    EXPECT_EQ(engine_->InsertPages(document, path("Memo.pdf").c_str(), u"Note", nullptr, nullptr, nullptr, nullptr, 0),
              S_OK);
    ASSERT_EQ(engine_->Save(path("Contract.pdf").c_str(), document, 0), S_OK);
    EXPECT_EQ(engine_->CloseAll(), S_OK);
    // After CloseAll the number no longer names a document, so Save refuses it.
    EXPECT_EQ(engine_->Save(path("Contract.pdf").c_str(), document, 0), E_INVALIDARG) << "closed";

    const pdf_facts facts = read_pdf_facts(dir_.path() + "/Contract.pdf", dir_.path());
    EXPECT_TRUE(facts.valid);
    EXPECT_EQ(facts.page_texts, (std::vector<std::string>{"C1", "C2", "I1", "M1"}));
    EXPECT_EQ(facts.outline, "Contract@1{Terms@2},Invoice 7@3{Total@3},Note@4");
}

TEST_F(PdfEngine, RefusesWhatItCannotDo) {
    write_sample_pdf(dir_.path() + "/a.pdf", {"A"});
    std::ofstream(dir_.path() + "/text.pdf") << "plain text";
    int32_t document = -1;
    ASSERT_EQ(engine_->Open(path("a.pdf").c_str(), &document, ""), S_OK);

    // Every case is evaluated while the array is built, in order, against the one open document.
    const struct {
        const char* name;
        HRESULT got;
        HRESULT expected;
    } cases[] = {
        {"open a missing file",
         [&] {
             int32_t n = 5;
             HRESULT hr = engine_->Open(path("no.pdf").c_str(), &n, "");
             // Returns S_FALSE unless the failed Open reset n to -1, so this case also checks that
             // the number is cleared.
             return n == -1 ? hr : S_FALSE;
         }(),
         HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {"open a file that is no PDF",
         [&] {
             int32_t n = 0;
             return engine_->Open(path("text.pdf").c_str(), &n, "");
         }(),
         E_FAIL},
        {"open without a number to fill", engine_->Open(path("a.pdf").c_str(), nullptr, ""), E_POINTER},
        {"open an empty path",
         [&] {
             int32_t n = 0;
             return engine_->Open(u"", &n, "");
         }(),
         E_INVALIDARG},
        {"insert into an unknown document",
         engine_->InsertPages(document + 100, path("a.pdf").c_str(), u"", u"", u"", u"", "", 0), E_INVALIDARG},
        {"insert a missing file", engine_->InsertPages(document, path("no.pdf").c_str(), u"", u"", u"", u"", "", 0),
         HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {"insert with a reserved text",
         engine_->InsertPages(document, path("a.pdf").c_str(), u"", u"x", u"", u"", "", 0), E_INVALIDARG},
        {"insert with flags", engine_->InsertPages(document, path("a.pdf").c_str(), u"", u"", u"", u"", "", 1),
         E_INVALIDARG},
        {"save with flags", engine_->Save(path("a.pdf").c_str(), document, 4), E_INVALIDARG},
        {"initialise with options", engine_->Initialize(u"fast"), E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
    // Nothing of the refused calls reached the document.
    ASSERT_EQ(engine_->Save(path("a.pdf").c_str(), document, 0), S_OK);
    EXPECT_EQ(read_pdf_facts(dir_.path() + "/a.pdf", dir_.path()).page_texts, std::vector<std::string>{"A"});
}

TEST_F(PdfEngine, EntriesSitAtTheirNumberedPositions) {
    // Entry n is the (n-1)th slot of the table of virtual functions.
    void** table = *reinterpret_cast<void***>(engine_.get());
    using no_argument = HRESULT (*)(IPdfEngineDocument*);
    using one_text = HRESULT (*)(IPdfEngineDocument*, const char16_t*);
    // Slot 7 is entry 8, Initialize, which refuses the non-empty options text.
    EXPECT_EQ(reinterpret_cast<one_text>(table[7])(engine_.get(), u"x"), E_INVALIDARG) << "8: Initialize";
    EXPECT_EQ(reinterpret_cast<no_argument>(table[8])(engine_.get()), S_OK) << "9: CloseAll";
    // Every listed entry answers E_NOTIMPL whatever it is given.
    for (int entry : {4, 5, 6, 7, 10, 11, 12, 13, 14}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(reinterpret_cast<no_argument>(table[entry - 1])(engine_.get()), E_NOTIMPL);
    }
    int32_t document = -1;
    using open_fn = HRESULT (*)(IPdfEngineDocument*, const char16_t*, int32_t*, const char*);
    EXPECT_EQ(reinterpret_cast<open_fn>(table[14])(engine_.get(), u"", &document, ""), E_INVALIDARG) << "15: Open";
    using save_fn = HRESULT (*)(IPdfEngineDocument*, const char16_t*, int32_t, int32_t);
    // 12345 names no open document, so Save at slot 15 refuses it.
    EXPECT_EQ(reinterpret_cast<save_fn>(table[15])(engine_.get(), u"x", 12345, 0), E_INVALIDARG) << "16: Save";
}

}  // namespace
