/*
 * Drives the connector handler against a scripted manager: each test sets the manager's answers
 * through control lines, calls one handler method, then compares the log records it wrote and the
 * calls the manager saw. Every method shown first finds its connector by walking the manager's
 * list and asking each connector's name until one matches without regard to case, so the expected
 * call lists start with that lookup. Some then query the connector's gateway support before one
 * operation, and the records show the entry, any failed result with its message, and usually the
 * exit value. Destroying the handler uninitialises the manager, releases each connector and the
 * manager, and unloads the library.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/text/utf.h"
#include "tests/gateway/dms/dms_fixture.h"

namespace {

using lines = std::vector<std::string>;

// A handler over a loaded scripted manager with the connectors "iManage",
// "" and "LocalDMS"; the records and calls of creation and init are taken.
class ConnectorHandlerTest : public DmsFixture {
protected:
    // By the end of init the manager has been created, initialised with (0, 0) and all three
    // connectors taken, the empty-named one included, and init logged only its entry.
    void SetUp() override {
        DmsFixture::SetUp();
        place();
        // The connector lines are set before the handler exists, so init already sees the three
        // connectors it takes.
        answer({});
        handler_ = make_handler();
        EXPECT_EQ(handler_->init(), S_OK);
        EXPECT_EQ(records(), lines{"DMS_connector_handler::init"});
        EXPECT_EQ(calls(), (lines{"+manager 1", "Initialize(0, 0)", "+connector iManage", "+connector ",
                                  "+connector LocalDMS"}));
    }

    // The connectors above plus `extra` control lines.
    void answer(lines extra) const {
        // Each answer sets the script anew: a later answer drops earlier settings such as a
        // failing index, so the connector lines are repeated every time.
        lines all{"connector=iManage", "connector=", "connector=LocalDMS"};
        all.insert(all.end(), extra.begin(), extra.end());
        control(all);
    }

    // The calls that find "iManage", the first connector.
    static lines finding_imanage() { return {"GetConnectorCount", "GetConnector(0)", "iManage.GetName"}; }
    // Appends the calls that follow a lookup to the lookup's own list.
    static lines plus(lines first, const lines& more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    }

    // Shared, so a test can drop it early and watch what destruction does.
    std::shared_ptr<DMS_connector_handler> handler_;
};

TEST_F(ConnectorHandlerTest, ConnectorNamesMatchWithoutRegardToCase) {
    // A miss walks all three indices and asks each name, the empty-named connector showing as
    // .GetName in the call list. An empty request matches nothing, not even that connector, and a
    // prefix is no match.
    const struct {
        const char* name;
        std::u16string requested;
        std::string found;  // "" = none
        lines calls;
    } cases[] = {
        {"other case", u"imanage", "iManage", finding_imanage()},
        {"upper case", u"LOCALDMS", "LocalDMS",
         plus(finding_imanage(), {"GetConnector(1)", ".GetName", "GetConnector(2)", "LocalDMS.GetName"})},
        {"empty never matches, even a connector named so", u"", "",
         plus(finding_imanage(), {"GetConnector(1)", ".GetName", "GetConnector(2)", "LocalDMS.GetName"})},
        {"unlisted", u"Worksite", "",
         plus(finding_imanage(), {"GetConnector(1)", ".GetName", "GetConnector(2)", "LocalDMS.GetName"})},
        {"prefix is not the name", u"iMan", "",
         plus(finding_imanage(), {"GetConnector(1)", ".GetName", "GetConnector(2)", "LocalDMS.GetName"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto connector = handler_->find_connector(c.requested);
        if (c.found.empty()) {
            EXPECT_FALSE(connector);
        } else {
            ASSERT_TRUE(connector);
            zentrik::bstr name;
            ASSERT_EQ(connector->GetName(name.put()), S_OK);
            EXPECT_EQ(platform::to_utf8(name.view()), c.found);
        }
        lines expected = c.calls;
        if (!c.found.empty())
            expected.push_back(c.found + ".GetName");  // the test's own call
        EXPECT_EQ(calls(), expected);
    }
    EXPECT_EQ(records(), lines{});  // the lookup writes no record
}

TEST_F(ConnectorHandlerTest, LookupStopsAtAFailingIndexAndSkipsFailingNames) {
    // A failing GetConnector ends the walk at that index, so index 2 is never asked for.
    answer({"connector_fails_at=1"});
    EXPECT_FALSE(handler_->find_connector(u"LocalDMS"));
    EXPECT_EQ(calls(), plus(finding_imanage(), {"GetConnector(1)"}));

    // A failing GetName only skips that connector: with every name failing, all three are still
    // tried and none matches.
    answer({"name_hr=80004005"});
    EXPECT_FALSE(handler_->find_connector(u"iManage"));
    EXPECT_EQ(calls(), plus(finding_imanage(), {"GetConnector(1)", ".GetName", "GetConnector(2)", "LocalDMS.GetName"}));
}

TEST_F(ConnectorHandlerTest, GetFileInfoReadsTheFivePropertiesInOrder) {
    // Only the lower-case keys name, extension, doc_number, version and folder are read; a key in
    // another case, an unknown key such as author and an empty key are ignored, and a repeated key
    // takes its later value.
    answer({"property=name=Ignored", "property=Name=case matters", "property=extension=docx",
            "property=doc_number=1001", "property=version=3", "property=folder=Contracts/2026", "property=author=Kim",
            "property==no key", "property=name=Report ü 𝄞"});
    const std::u16string ref = u"{\"customer\":\"7\",\"id\":\"Main!1001.3\",\"library\":\"Main\"}";
    // The connector name differs in case from the listed one, and the store path and ref carry
    // non-ASCII text, which must reach GetProperties and the records unchanged.
    auto description = handler_->get_file_info(u"imanage", u"/srv/store ü", ref);
    ASSERT_TRUE(description);
    EXPECT_EQ(description->ref, ref);
    EXPECT_EQ(description->name, u"Report ü 𝄞");  // the later pair wins
    EXPECT_EQ(description->extension, u"docx");
    EXPECT_EQ(description->doc_number, u"1001");
    EXPECT_EQ(description->version, u"3");
    EXPECT_EQ(description->folder, u"Contracts/2026");
    // Fields the properties do not set stay empty.
    EXPECT_TRUE(description->local_file.empty() && description->pdf_file.empty() && description->internal_id.empty() &&
                description->saved_id.empty());
    EXPECT_EQ(records(), (lines{"DMS_connector_handler::get_file_info(\"imanage\", \"/srv/store ü\", "
                                "\"{\"customer\":\"7\",\"id\":\"Main!1001.3\",\"library\":\"Main\"}\")",
                                "DMS_connector_handler::get_file_info() -> retval.name: Report ü 𝄞"}));
    // Only the found connector is queried and asked for properties; the store path and ref are
    // passed on as given.
    EXPECT_EQ(calls(),
              plus(finding_imanage(), {"iManage.QueryInterface(gwysupport)",
                                       "iManage.GetProperties(\"/srv/store ü\", "
                                       "\"{\"customer\":\"7\",\"id\":\"Main!1001.3\",\"library\":\"Main\"}\")"}));

    // The records are the log's, without a number.
    EXPECT_NE(log()->text(0, 11).find("[...] "), std::string::npos);
    EXPECT_NE(log()->text(0, 11).find(", DMS_connector_handler::get_file_info() -> retval.name: Report"),
              std::string::npos);
}

TEST_F(ConnectorHandlerTest, GetFileInfoReadsFromTheFirstElementWhateverTheLowerBound) {
    // The properties array starts at index 1 here; the first element is still the first property
    // given.
    answer({"properties_lbound=1", "property=name=First", "property=version=2"});
    auto description = handler_->get_file_info(u"iManage", u"s", u"r");
    EXPECT_EQ(description->name, u"First");
    EXPECT_EQ(description->version, u"2");
}

TEST_F(ConnectorHandlerTest, GetFileInfoWithoutProperties) {
    // When nothing is read, the exit record reports an empty name in this fixed wording.
    const std::string empty_exit = "DMS_connector_handler::get_file_info() -> retval.name: empty std::wstring()";
    // Every case still returns a description holding the ref and no name; the cases differ only in
    // how far the calls get. Only the failing GetProperties adds a record, and it names the
    // connector as requested, here in upper case.
    const struct {
        const char* name;
        lines answers;
        std::u16string connector;
        std::u16string ref;
        lines records;
        lines calls;
    } cases[] = {
        {"unlisted connector: only ref, entry and exit",
         {},
         u"Worksite",
         u"r",
         {"DMS_connector_handler::get_file_info(\"Worksite\", \"s\", \"r\")", empty_exit},
         plus(finding_imanage(), {"GetConnector(1)", ".GetName", "GetConnector(2)", "LocalDMS.GetName"})},
        {"empty ref: no call",
         {},
         u"iManage",
         u"",
         {"DMS_connector_handler::get_file_info(\"iManage\", \"s\", \"\")", empty_exit},
         finding_imanage()},
        {"no gateway support",
         {"gwysupport=none", "property=name=x"},
         u"iManage",
         u"r",
         {"DMS_connector_handler::get_file_info(\"iManage\", \"s\", \"r\")", empty_exit},
         plus(finding_imanage(), {"iManage.QueryInterface(gwysupport)"})},
        {"GetProperties fails",
         {"properties_hr=80070002", "property=name=x"},
         u"IMANAGE",
         u"r",
         {"DMS_connector_handler::get_file_info(\"IMANAGE\", \"s\", \"r\")",
          "gwysupport->GetProperties(\"IMANAGE\", \"s\", \"r\") -> 0x80070002 (The system cannot find the file "
          "specified.)",
          empty_exit},
         plus(finding_imanage(), {"iManage.QueryInterface(gwysupport)", "iManage.GetProperties(\"s\", \"r\")"})},
        {"success without an array",
         {"properties=null"},
         u"iManage",
         u"r",
         {"DMS_connector_handler::get_file_info(\"iManage\", \"s\", \"r\")", empty_exit},
         plus(finding_imanage(), {"iManage.QueryInterface(gwysupport)", "iManage.GetProperties(\"s\", \"r\")"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.answers);
        auto description = handler_->get_file_info(c.connector, u"s", c.ref);
        ASSERT_TRUE(description);
        EXPECT_EQ(description->ref, c.ref);
        EXPECT_TRUE(description->name.empty() && description->extension.empty() && description->folder.empty());
        EXPECT_EQ(records(), c.records);
        EXPECT_EQ(calls(), c.calls);
    }
}

TEST_F(ConnectorHandlerTest, DownloadFile) {
    const std::string entry = "DMS_connector_handler::download_file(\"iManage\", \"s\", \"r\", 2)";
    // download_file starts a selection, queries gateway support and selects the item by store and
    // ref before any open; the entry record shows the default open mode 2, which the failure
    // record names OPEN_READONLY.
    const lines selecting = plus(finding_imanage(), {"iManage.BeginSelection(0)", "iManage.QueryInterface(gwysupport)",
                                                     "iManage.SelectDocItem(\"s\", \"r\")"});
    // The id from SelectDocItem decides the rest: any id is opened and returned even after a
    // failed selection, a failed open still returns it, and with no id nothing is opened and no
    // exit record is written. Without gateway support SelectDocItem is never called and the exit
    // is empty.
    const struct {
        const char* name;
        lines answers;
        std::u16string result;
        lines records;
        lines calls;
    } cases[] = {
        {"opened",
         {"select_id=Main!1001.3"},
         u"Main!1001.3",
         {entry, "DMS_connector_handler::download_file() -> Main!1001.3"},
         plus(selecting, {"iManage.DocOpen(\"Main!1001.3\", 2)"})},
        {"a failed selection that gives an id still opens",
         {"select_hr=80004005", "select_id=Main!7.1"},
         u"Main!7.1",
         {entry, "gwysupport->SelectDocItem(\"iManage\", \"s\", \"r\") -> hr = 0x80004005 (Unspecified error)",
          "DMS_connector_handler::download_file() -> Main!7.1"},
         plus(selecting, {"iManage.DocOpen(\"Main!7.1\", 2)"})},
        {"no id: no open, no exit record",
         {},
         u"",
         {entry, "gwysupport->SelectDocItem(\"iManage\", \"s\", \"r\") -> ERROR, internalId = nullptr!"},
         selecting},
        {"failed without id",
         {"select_hr=80070002"},
         u"",
         {entry,
          "gwysupport->SelectDocItem(\"iManage\", \"s\", \"r\") -> hr = 0x80070002 (The system cannot find the file "
          "specified.)",
          "gwysupport->SelectDocItem(\"iManage\", \"s\", \"r\") -> ERROR, internalId = nullptr!"},
         selecting},
        {"a failed open still gives the id",
         {"select_id=Main!9.2", "open_hr=80070005"},
         u"Main!9.2",
         {entry, "gwysupport->DocOpen(\"Main!9.2\", Repolink::OPEN_READONLY) -> hr = 0x80070005 (Access is denied.)",
          "DMS_connector_handler::download_file() -> Main!9.2"},
         plus(selecting, {"iManage.DocOpen(\"Main!9.2\", 2)"})},
        {"no gateway support",
         {"gwysupport=none", "select_id=x"},
         u"",
         {entry, "DMS_connector_handler::download_file() -> empty std::wstring()"},
         plus(finding_imanage(), {"iManage.BeginSelection(0)", "iManage.QueryInterface(gwysupport)"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.answers);
        EXPECT_EQ(handler_->download_file(u"iManage", u"s", u"r"), c.result);
        EXPECT_EQ(records(), c.records);
        EXPECT_EQ(calls(), c.calls);
    }

    // An unlisted connector gives an empty result with just entry and exit records, even though
    // the script offers an id.
    answer({"select_id=x"});
    EXPECT_EQ(handler_->download_file(u"Worksite", u"s", u"r"), u"");
    EXPECT_EQ(records(), (lines{"DMS_connector_handler::download_file(\"Worksite\", \"s\", \"r\", 2)",
                                "DMS_connector_handler::download_file() -> empty std::wstring()"}));
}

TEST_F(ConnectorHandlerTest, GetLocalFileName) {
    // An empty id skips GetLocalFileName; a failure is logged with its code and message and the
    // result is empty. No gateway-support query is made here.
    const struct {
        const char* name;
        lines answers;
        std::u16string id;
        std::u16string result;
        lines records;
        lines calls;
    } cases[] = {
        {"found",
         {"local_path=/home/u/.cache/zentrik/dms/a/Report.docx"},
         u"Main!1.1",
         u"/home/u/.cache/zentrik/dms/a/Report.docx",
         {"DMS_connector_handler::get_localfilename(\"iManage\", \"Main!1.1\")",
          "DMS_connector_handler::get_localfilename() -> /home/u/.cache/zentrik/dms/a/Report.docx"},
         plus(finding_imanage(), {"iManage.GetLocalFileName(\"Main!1.1\")"})},
        {"failed",
         {"local_hr=80070002"},
         u"Main!1.1",
         u"",
         {"DMS_connector_handler::get_localfilename(\"iManage\", \"Main!1.1\")",
          "DMS_connector_handler::get_localfilename(\"iManage\", \"Main!1.1\") -> 0x80070002 (The system cannot find "
          "the file specified.)",
          "DMS_connector_handler::get_localfilename() -> empty std::wstring()"},
         plus(finding_imanage(), {"iManage.GetLocalFileName(\"Main!1.1\")"})},
        {"empty id: no call",
         {"local_path=/x"},
         u"",
         u"",
         {"DMS_connector_handler::get_localfilename(\"iManage\", \"\")",
          "DMS_connector_handler::get_localfilename() -> empty std::wstring()"},
         finding_imanage()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.answers);
        EXPECT_EQ(handler_->get_localfilename(u"iManage", c.id), c.result);
        EXPECT_EQ(records(), c.records);
        EXPECT_EQ(calls(), c.calls);
    }
}

TEST_F(ConnectorHandlerTest, SaveFileToDms) {
    // The file must exist: without it no upload is made, as the last case shows.
    const std::string file = install() + "Merged.pdf";
    // The temporary stream writes and closes the file within this statement, so it exists before
    // the handler runs.
    std::ofstream(file) << "%PDF-1.7\n";
    const std::u16string wide_file = platform::to_utf16(file);
    const std::string entry = "DMS_connector_handler::save_file_to_DMS(\"" + file +
                              "\", \"iManage\", \"s\", \"Contracts\", \"Merged.pdf\", \"r\")";
    // Each mode's failure is logged under its name, or n/a for a mode outside the three; a failed
    // related save still returns the id the server gave.
    const struct {
        const char* name;
        int32_t mode;
        lines answers;
        std::u16string result;
        lines records;
    } cases[] = {
        {"stored",
         Repolink::SAVE_NEW_DOC,
         {"upload_id=Main!1002.1"},
         u"Main!1002.1",
         {entry, "DMS_connector_handler::save_file_to_DMS() -> Main!1002.1"}},
        {"new document fails",
         Repolink::SAVE_NEW_DOC,
         {"upload_hr=80070002"},
         u"",
         {entry,
          "gwysupport->DocUpload2Server(SAVE_NEW_DOC, \"" + file +
              "\", \"s\", \"Contracts\", \"Merged.pdf\", \"r\", ...) -> hr = 0x80070002 (The system cannot find the "
              "file specified.)",
          "DMS_connector_handler::save_file_to_DMS() -> empty std::wstring()"}},
        {"related fails",
         Repolink::SAVE_NEW_DOC_RELATED,
         {"upload_hr=80004005", "upload_id=kept"},
         u"kept",
         {entry,
          "gwysupport->DocUpload2Server(SAVE_NEW_DOC_RELATED, \"" + file +
              "\", \"s\", \"Contracts\", \"Merged.pdf\", \"r\", ...) -> hr = 0x80004005 (Unspecified error)",
          "DMS_connector_handler::save_file_to_DMS() -> kept"}},
        {"version fails",
         Repolink::SAVE_NEW_VERSION,
         {"upload_hr=80004001"},
         u"",
         {entry,
          "gwysupport->DocUpload2Server(SAVE_NEW_VERSION, \"" + file +
              "\", \"s\", \"Contracts\", \"Merged.pdf\", \"r\", ...) -> hr = 0x80004001 (Not implemented)",
          "DMS_connector_handler::save_file_to_DMS() -> empty std::wstring()"}},
        {"other mode",
         3,
         {"upload_hr=80070057"},
         u"",
         {entry,
          "gwysupport->DocUpload2Server(n/a, \"" + file +
              "\", \"s\", \"Contracts\", \"Merged.pdf\", \"r\", ...) -> hr = 0x80070057 (The parameter is incorrect.)",
          "DMS_connector_handler::save_file_to_DMS() -> empty std::wstring()"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.answers);
        EXPECT_EQ(handler_->save_file_to_DMS(c.mode, wide_file, u"iManage", u"s", u"Contracts", u"Merged.pdf", u"r"),
                  c.result);
        EXPECT_EQ(records(), c.records);
        // Every case makes the same calls: lookup, gateway query and one upload passing the mode
        // as a number and a trailing 0.
        EXPECT_EQ(calls(), plus(finding_imanage(), {"iManage.QueryInterface(gwysupport)",
                                                    "iManage.DocUpload2Server(" + std::to_string(c.mode) + ", \"" +
                                                        file + "\", \"s\", \"Contracts\", \"Merged.pdf\", \"r\", 0)"}));
    }

    SCOPED_TRACE("a missing file makes no upload call");
    answer({"upload_id=never"});
    const std::string missing = install() + "missing.pdf";
    // A missing file stops after the lookup, before the gateway query, and returns empty.
    EXPECT_EQ(handler_->save_file_to_DMS(0, platform::to_utf16(missing), u"iManage", u"s", u"f", u"t", u"r"), u"");
    EXPECT_EQ(records(), (lines{"DMS_connector_handler::save_file_to_DMS(\"" + missing +
                                    "\", \"iManage\", \"s\", \"f\", \"t\", \"r\")",
                                "DMS_connector_handler::save_file_to_DMS() -> empty std::wstring()"}));
    EXPECT_EQ(calls(), finding_imanage());
}

TEST_F(ConnectorHandlerTest, CloseDmsFile) {
    // A result of 1 counts as closed like S_OK, while 0x80070002 does not; an empty id or an
    // unlisted connector never calls CloseDocument and reports 0x80004005 in the exit record.
    const struct {
        const char* name;
        std::u16string connector;
        std::u16string id;
        lines answers;
        bool closed;
        std::string exit;
        lines calls;
    } cases[] = {
        {"closed",
         u"iManage",
         u"Main!1.1",
         {},
         true,
         "S_OK",
         plus(finding_imanage(), {"iManage.CloseDocument(\"Main!1.1\", 0)"})},
        {"a success code other than 0",
         u"iManage",
         u"Main!1.1",
         {"close_hr=1"},
         true,
         "0x1 (Incorrect function.)",
         plus(finding_imanage(), {"iManage.CloseDocument(\"Main!1.1\", 0)"})},
        {"refused",
         u"iManage",
         u"Main!1.1",
         {"close_hr=80070002"},
         false,
         "0x80070002 (The system cannot find the file specified.)",
         plus(finding_imanage(), {"iManage.CloseDocument(\"Main!1.1\", 0)"})},
        {"empty id: no call", u"iManage", u"", {}, false, "0x80004005 (Unspecified error)", finding_imanage()},
        {"unlisted connector",
         u"Worksite",
         u"Main!1.1",
         {},
         false,
         "0x80004005 (Unspecified error)",
         plus(finding_imanage(), {"GetConnector(1)", ".GetName", "GetConnector(2)", "LocalDMS.GetName"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.answers);
        EXPECT_EQ(handler_->close_dms_file(c.connector, c.id), c.closed);
        // The entry and exit records come in every case, with the names as requested.
        EXPECT_EQ(records(), (lines{"DMS_connector_handler::close_dms_file(\"" + platform::to_utf8(c.connector) +
                                        "\", \"" + platform::to_utf8(c.id) + "\")",
                                    "DMS_connector_handler::close_dms_file() -> " + c.exit}));
        EXPECT_EQ(calls(), c.calls);
    }
}

TEST_F(ConnectorHandlerTest, DestructionUninitialisesReleasesAndUnloads) {
    // The manager library is mapped while the handler lives.
    const std::string path = install() + "RepolinkManager.so";
    EXPECT_TRUE(library_mapped(path.c_str()));
    auto kept = handler_->find_connector(u"LocalDMS");  // a reference the handler does not own
    kept.reset();
    // Reading calls() takes the lookup's calls, so only those of destruction are compared next.
    calls();
    handler_.reset();
    EXPECT_EQ(records(), lines{"DMS_connector_handler::~DMS_connector_handler"});
    // Uninitialize comes first, then each connector is released in list order, then the manager,
    // and only after that is the library unmapped.
    EXPECT_EQ(calls(), (lines{"Uninitialize", "-connector iManage", "-connector ", "-connector LocalDMS", "-manager"}));
    EXPECT_FALSE(library_mapped(path.c_str()));
}

}  // namespace
