#pragma once

// For the end-to-end tests: one run of the real ZeltGateWay program on a
// protocol URL, under a private X display, against a store made with zdms
// (a LocalDMS folder, or a WebDAV collection), with the suite's real programs and libraries from the build
// folder as the install folder. Every path the run touches (registry,
// temporary folder, DMS cache, home) lies in a folder of the test's own.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/utf.h"
#include "tests/gateway/e2e/desktop_driver.h"
#include "tests/gateway/e2e/session_bus.h"
#include "tests/gateway/e2e/x_display.h"
#include "tests/support/temp_registry.h"
#include "tests/support/office_samples.h"
#include "tests/support/pdf_facts.h"
#include "tests/support/program_run.h"
#include "tests/support/read_lines.h"
#include "tests/support/read_whole_file.h"
#include "tests/support/run_captured.h"
#include "tests/support/sample_pdf.h"
#include "tests/support/temp_folder.h"

extern char** environ;  // copied into the run's environment

// A document put into the store before the run.
struct store_document {
    enum class kind {
        pdf,
        odt,
        docx,
        xps,
        text,
        broken
    };
    std::string file;  // its name gives the DMS name and extension
    kind type;
    std::vector<std::string> pages;  // the text of each page (text files: the lines)
};

class gateway_e2e;

// One window of the run and how the user answers it.
struct dialog_step {
    std::string title;
    std::string typed;  // typed into the focused field first, when not empty
    std::string keys;   // then these keys
    // Looks at the window (by its id) before it is answered, when set.
    void (*inspect)(gateway_e2e& run, const std::string& window) = nullptr;
    // The window stays after this answer (it refuses it, or opens another
    // above itself); a later step may answer it again.
    bool stays = false;
};

// The window that says a run did not do everything.
inline const dialog_step failure_box_closed{"Zentrik PDF: not done", "", "Return"};

class gateway_e2e {
public:
    // The documents live in a new LocalDMS store of the run's own, or, when
    // `store` is given, in that store (a WebDAV collection URL, made here)
    // reached through `connector`.
    explicit gateway_e2e(std::string store = {}, std::string connector = "LocalDMS")
        : store_(std::move(store)), connector_(std::move(connector)) {
        for (const char* sub : {"tmp", "cache", "state", "config", "home/Documents", "runtime", "scratch", "docs"})
            std::filesystem::create_directories(path(sub));
        std::filesystem::permissions(path("runtime"), std::filesystem::perms::owner_all);
        // The build folder is the install folder: drennet, zeltassist,
        // Analytics, ostrel.so and RepolinkManager.so lie there.
        temp_registry::store(platform::registry_hive::local_machine, u"Software\\Zentrik\\PDF\\V1", u"InstallPath",
                             platform::text_value(platform::to_utf16(std::string(BIN_DIR) + "/")));
        temp_registry::store(platform::registry_hive::local_machine,
                             u"Software\\Classes\\CLSID\\{A1281AA1-856A-43CA-9C1D-4CCA3454C789}\\InprocServer32", u"",
                             platform::text_value(platform::to_utf16(std::string(BIN_DIR) + "/PdfEngine.so")));
        if (store_.empty())
            store_ = path("store");
        const captured_run made = zdms({"init", store_});
        EXPECT_EQ(made.status, 0) << made.err;
        // A desktop with a notification service that the person dismisses.
        serve_notifications("close");
    }

    // A notification service on the run's own session bus, answering each
    // notification as `answer` says ("close", "open", "keep").
    void serve_notifications(const std::string& answer) {
        bus_.reset();
        bus_ = std::make_unique<session_bus>(path("runtime"));
        bus_->serve_notifications(path("notified.txt"), answer);
        bus_address_ = bus_->address();
    }
    // A desktop without any notification service (not even a bus).
    void no_notification_service() {
        bus_.reset();
        bus_address_ = "unix:path=" + path("runtime/no-bus");
    }
    // The notifications shown: "SUMMARY|BODY|ACTIONS" each.
    std::vector<std::string> notified() const { return read_lines(path("notified.txt")); }

    // A variable the run's environment gets besides its own places.
    void set_environment(const std::string& name, const std::string& value) { extra_[name] = value; }

    std::string path(const std::string& relative) const { return folder_.path() + "/" + relative; }
    const std::string& store() const { return store_; }
    desktop_driver& driver() { return driver_; }
    // The per-user temporary folder the run uses.
    std::string user_temp() const { return path("tmp") + "/zentrik-" + std::to_string(::getuid()) + "/"; }

    // A remembered dialog choice (REG_DWORD under HKCU ...\PDF\V1\iManage).
    static void remember(const char16_t* name, uint32_t value) {
        temp_registry::store(platform::registry_hive::current_user, u"Software\\Zentrik\\PDF\\V1\\iManage", name,
                             platform::dword_value(value));
    }

    // Adds the documents to library DB in order; their ids.
    std::vector<std::string> add_documents(const std::vector<store_document>& documents) {
        std::vector<std::string> files;
        for (const store_document& document : documents) {
            write_document(path("docs/" + document.file), document);
            files.push_back(document.file);
        }
        return add_files(files);
    }

    // Adds the files the test wrote into docs/ to library DB in order;
    // their ids.
    std::vector<std::string> add_files(const std::vector<std::string>& names) {
        std::vector<std::string> args = {"add", store_, "DB"};
        for (const std::string& name : names)
            args.push_back(path("docs/" + name));
        std::istringstream ids(zdms(args).out);
        std::vector<std::string> added;
        for (std::string id; std::getline(ids, id);)
            added.push_back(id);
        EXPECT_EQ(added.size(), names.size());
        return added;
    }

    // The URL naming the documents `ids` of library DB (existing or not).
    std::string url(bool assistant, const std::vector<std::string>& ids) const {
        std::string url =
            std::string("zeltgateway://") + (assistant ? "CWA" : "CP") + "&" + connector_ + "&" + store_ + "?0&DB";
        for (size_t i = 0; i < ids.size(); ++i)
            url += (i == 0 ? "&" : "?") + ids[i].substr(ids[i].find('!') + 1);
        return url;
    }

    // Runs the gateway on `url`, answers `steps` in order, and waits for it
    // to end (150 s at most) with status `status`. What the gateway starts
    // shares its output, so the steps must end those programs too. Its
    // standard error.
    std::string run(const std::string& url, const std::vector<dialog_step>& steps, int status = 0) {
        auto gateway = start(url);
        answer(steps);
        finish(*gateway, status);
        return gateway->errors();
    }

    // The three parts of run(), for runs at the same time.
    std::unique_ptr<program_run> start(const std::string& url) {
        auto gateway = std::make_unique<program_run>(std::vector<std::string>{ZELTGATEWAY_PATH, url}, run_environment(),
                                                     std::chrono::seconds(150));
        EXPECT_TRUE(gateway->started()) << "ZeltGateWay did not start";
        return gateway;
    }
    void answer(const std::vector<dialog_step>& steps) {
        for (const dialog_step& step : steps) {
            const std::string window = driver_.wait_for_window(step.title, 150);
            if (window.empty()) {
                ADD_FAILURE() << "no window \"" << step.title << "\" came; the screen: " << screenshot();
                return;
            }
            if (step.inspect)
                step.inspect(*this, window);
            if (step.stays)
                driver_.answer_once(window, step.typed, step.keys);
            else
                driver_.answer(window, step.title, step.typed, step.keys);
        }
    }
    static void finish(program_run& gateway, int status = 0) {
        if (gateway.started()) {
            EXPECT_EQ(gateway.finish(), status) << gateway.errors();
        }
    }

    // The gateway log's records of the run, in order.
    std::vector<std::string> records() const {
        std::vector<std::string> records;
        for (const std::string& line : read_lines(path("diagnostics.log"))) {
            const auto at = line.find("simple_log.cpp:");
            if (at != std::string::npos)
                records.push_back(line.substr(line.find(' ', at) + 1));
        }
        return records;
    }
    std::string diagnostics() const { return read_whole_file(path("diagnostics.log")); }

    // The ids of every document version in the store, in order.
    std::vector<std::string> documents() {
        std::vector<std::string> ids;
        std::istringstream lines(zdms({"list", store_}).out);
        for (std::string line; std::getline(lines, line);)
            ids.push_back(line.substr(0, line.find('\t')));
        return ids;
    }

    // What `zdms show` says of document `id`.
    std::map<std::string, std::string> show(const std::string& id) {
        std::map<std::string, std::string> fields;
        std::istringstream lines(zdms({"show", store_, id}).out);
        for (std::string line; std::getline(lines, line);) {
            const auto colon = line.find(": ");
            if (colon != std::string::npos)
                fields[line.substr(0, colon)] = line.substr(colon + 2);
        }
        return fields;
    }

    // What qpdf and pdftotext see in document `id`'s content.
    pdf_facts content(const std::string& id) {
        const std::string file = path("scratch/export.pdf");
        EXPECT_EQ(zdms({"export", "--force", store_, id, file}).status, 0);  // the last one's file goes
        return read_pdf_facts(file, path("scratch"));
    }

    // What must hold after every run: no temporary PDF (nor a run's folder)
    // left, no DMS document left open (no cache copy), a sound store.
    void expect_clean_end() {
        std::vector<std::string> left;
        if (std::filesystem::exists(user_temp()))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(user_temp()))
                if (entry.path().extension() == ".pdf" || entry.path().filename().string().rfind("run-", 0) == 0)
                    left.push_back(entry.path().string());
        EXPECT_EQ(left, std::vector<std::string>{}) << "temporary PDFs left";
        std::vector<std::string> open;
        const std::string cache = path("cache/zentrik/dms");
        if (std::filesystem::exists(cache))
            for (const auto& entry : std::filesystem::recursive_directory_iterator(cache))
                if (entry.is_regular_file())
                    open.push_back(entry.path().string());
        EXPECT_EQ(open, std::vector<std::string>{}) << "DMS documents left open";
        const captured_run check = zdms({"check", store_});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
    }

    // A picture of the whole screen, for a failure message.
    std::string screenshot() {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        const std::string file = ::testing::TempDir() + "e2e-" + name + ".png";
        run_captured({X_SCREENSHOT_PATH, file}, path("scratch"));
        return file;
    }

    captured_run zdms(std::vector<std::string> args) {
        args.insert(args.begin(), ZDMS_PATH);
        return run_captured(args, path("scratch"));
    }

private:
    // This process's environment with the run's own places, the display
    // and the diagnostics log set.
    std::vector<std::string> run_environment() const {
        const std::pair<std::string, std::string> own[] = {
            {"DISPLAY", display_.name()},
            {"TMPDIR", path("tmp")},
            {"XDG_CACHE_HOME", path("cache")},
            {"XDG_STATE_HOME", path("state")},
            {"XDG_CONFIG_HOME", path("config")},
            {"XDG_RUNTIME_DIR", path("runtime")},
            {"HOME", path("home")},
            {"VEXAL_LOG", "85"},
            {"VEXAL_LOG_FILE", path("diagnostics.log")},
            {"DBUS_SESSION_BUS_ADDRESS", bus_address_},
        };
        std::vector<std::string> variables;
        for (char** variable = environ; *variable; ++variable) {
            const std::string text = *variable;
            const std::string name = text.substr(0, text.find('='));
            if (std::none_of(std::begin(own), std::end(own), [&](const auto& o) { return o.first == name; }) &&
                !extra_.count(name))
                variables.push_back(text);
        }
        for (const auto& [name, value] : own)
            variables.push_back(name + "=" + value);
        for (const auto& [name, value] : extra_)
            variables.push_back(name + "=" + value);
        return variables;
    }

    void write_document(const std::string& file, const store_document& document) {
        using kind = store_document::kind;
        switch (document.type) {
            case kind::pdf:
                write_sample_pdf(file, document.pages);
                break;
            case kind::odt:
                EXPECT_TRUE(office_samples::write_odt(file, document.pages));
                break;
            case kind::docx:
                EXPECT_TRUE(office_samples::write_docx(file, document.pages));
                break;
            case kind::xps:
                EXPECT_TRUE(office_samples::write_xps(file, document.pages));
                break;
            case kind::text: {
                std::ofstream out(file);
                for (const std::string& line : document.pages)
                    out << line << "\n";
                break;
            }
            case kind::broken:
                std::ofstream(file) << "%PDF-1.4 this is no PDF";
                break;
        }
    }

    temp_folder folder_{"e2e"};
    temp_registry registry_;
    x_display display_;
    desktop_driver driver_{display_.name(), folder_.path() + "/scratch"};
    std::string store_;
    std::string connector_;
    std::unique_ptr<session_bus> bus_;
    std::string bus_address_;
    std::map<std::string, std::string> extra_;
};
