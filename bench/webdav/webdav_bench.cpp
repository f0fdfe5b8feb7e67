// 100 uploads and 100 downloads of a 100 KB file through the WebDAV
// connector (as the gateway calls it, through RepolinkManager.so), against
// the same transfers done by the curl program on one connection, both to
// a real Apache on this computer. Prints milliseconds per transfer and the
// ratio.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "include/zentrik/repolink.h"
#include "platform/fd/unique_fd.h"
#include "platform/library/shared_library.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_value.h"
#include "platform/text/utf.h"
#include "bench/webdav/bench_folder.h"
#include "tests/support/apache_dav/apache_dav.h"

namespace {

// The count of connector uploads, connector downloads and curl URLs each, and the divisor that
// turns a total time into milliseconds per transfer.
constexpr int transfers = 100;
constexpr size_t file_bytes = 100 * 1024;

using seconds = std::chrono::duration<double>;

// Converts UTF-8 to a newly allocated BSTR; a temporary passed straight into a call lives until
// the end of that statement.
zentrik::bstr wide(const std::string& text) {
    return zentrik::bstr(platform::to_utf16(text));
}

// Runs a program with its standard output (curl's answers) thrown away.
bool run(const std::vector<std::string>& argv) {
    // Opened write-only with O_CLOEXEC and handed to the child as its standard output only.
    platform::unique_fd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    auto pid = platform::spawn(argv, platform::spawn_options{.stdout_fd = null.get()});
    // A failed spawn becomes a failed result<int> carrying the same error, so the next line checks
    // both cases at once.
    auto status = pid.ok() ? platform::wait_for_exit(pid.value()) : platform::result<int>(pid.error());
    return status.ok() && status.value() == 0;
}

int fail(const std::string& why) {
    std::fprintf(stderr, "webdav_bench: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int, char** argv) {
    // Also points this process's settings, cache and registry into the folder, so the connector
    // loaded below and the zdms runs use the netrc written under config.
    const std::string work = make_bench_folder("webdav-bench");
    if (work.empty())
        return fail("mkdtemp failed");
    {
        // Scoped to the inner block so the server object is gone before remove_all deletes the
        // folder it serves from.
        apache_dav server(work + "/apache");
        if (!server.running())
            return fail(server.reason());
        const std::string netrc = work + "/config/zentrik/webdav.netrc";
        write_test_netrc(netrc, "127.0.0.1");
        const std::string file = work + "/sample.pdf";
        // A temporary stream: the file is written and closed at the end of this statement, before
        // zdms reads it.
        std::ofstream(file, std::ios::binary) << std::string(file_bytes, 'z');
        const std::string store = server.http_url() + "/bench";
        const std::string zdms = std::filesystem::path(argv[0]).parent_path().string() + "/zdms";
        // init must succeed before add runs; add puts the sample into library DB of the new store.
        if (!run({zdms, "init", store}) || !run({zdms, "add", store, "DB", file}))
            return fail("zdms could not make the store");

        auto library = platform::shared_library::open(std::filesystem::path(argv[0]).parent_path().string() +
                                                      "/RepolinkManager.so");
        if (!library.ok())
            return fail(library.error().text());
        zentrik::com_ptr<IRepolinkManager> manager;
        // The factory export is looked up by name and called to fill manager.
        library.value().function<RepolinkCreateManager_fn>(RepolinkCreateManager_name)(manager.put());
        manager->Initialize(0, 0);
        int32_t count = 0;
        manager->GetConnectorCount(&count);
        zentrik::com_ptr<IRepolinkConnector> connector;
        // Stops at the first connector whose name is exactly WebDAV, since connector is then
        // non-null.
        for (int32_t i = 0; i < count && !connector; ++i) {
            zentrik::com_ptr<IRepolinkConnector> candidate;
            zentrik::bstr name;
            manager->GetConnector(i, candidate.put());
            if (candidate && candidate->GetName(name.put()) == S_OK && name.view() == u"WebDAV")
                connector = candidate;
        }
        zentrik::com_ptr<IRepolinkGwySupport> support;
        // A missing WebDAV connector and one without IRepolinkGwySupport both end the benchmark
        // here.
        if (!connector || connector.query(IID_IRepolinkGwySupport, support) != S_OK)
            return fail("no WebDAV connector beside RepolinkManager.so");
        const auto ref = wide(R"({"customer":"0","id":"DB!1000.1","library":"DB"})");
        const auto server_text = wide(store);

        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < transfers; ++i) {
            zentrik::bstr stored;
            // Any result other than S_OK, S_FALSE included, counts as a failed upload.
            if (support->DocUpload2Server(Repolink::SAVE_NEW_DOC, wide(file).get(), server_text.get(), nullptr,
                                          wide("Sample.pdf").get(), ref.get(), 0, stored.put()) != S_OK)
                return fail("upload failed");
        }
        const seconds connector_up = std::chrono::steady_clock::now() - start;

        start = std::chrono::steady_clock::now();
        for (int i = 0; i < transfers; ++i) {
            // i from 0 to 99 selects ids DB!1001.1 to DB!1100.1.
            const auto doc = wide(R"({"customer":"0","id":"DB!)" + std::to_string(1001 + i) + R"(.1","library":"DB"})");
            zentrik::bstr id;
            // A download is select, read-only open and close; the || chain stops at the first step
            // that fails.
            if (support->SelectDocItem(server_text.get(), doc.get(), id.put()) != S_OK ||
                support->DocOpen(id.get(), Repolink::OPEN_READONLY) != S_OK ||
                connector->CloseDocument(id.get(), 0) != S_OK)
                return fail("download failed");
        }
        const seconds connector_down = std::chrono::steady_clock::now() - start;
        // This program's references are dropped before the manager is uninitialized.
        support.reset();
        connector.reset();
        manager->Uninitialize();

        // The same bytes with curl: one process, one connection, every PUT
        // then every GET.
        std::vector<std::string> put = {"/usr/bin/curl", "-s", "-f", "--netrc-file", netrc};
        // Copied before any URL is added, so both commands share -s, -f and the netrc.
        std::vector<std::string> get = put;
        for (int i = 0; i < transfers; ++i) {
            const std::string url = store + "/curl-" + std::to_string(i) + ".pdf";
            // URLs run from curl-0.pdf to curl-99.pdf; every GET writes over the same
            // download.pdf.
            put.insert(put.end(), {"-T", file, url});
            get.insert(get.end(), {"-o", work + "/download.pdf", url});
        }
        start = std::chrono::steady_clock::now();
        if (!run(put))
            return fail("curl upload failed");
        const seconds curl_up = std::chrono::steady_clock::now() - start;
        start = std::chrono::steady_clock::now();
        if (!run(get))
            return fail("curl download failed");
        const seconds curl_down = std::chrono::steady_clock::now() - start;

        // Total seconds to milliseconds per transfer: 2.5 s over 100 transfers gives 25 ms.
        const auto ms = [](seconds total) { return total.count() * 1000 / transfers; };
        std::printf("%d transfers of %zu KB to Apache on 127.0.0.1 (ms per transfer)\n", transfers, file_bytes / 1024);
        std::printf("%-10s %10s %10s %8s\n", "", "connector", "curl", "ratio");
        // The ratio divides the two durations; above 1 means the connector took longer than curl.
        std::printf("%-10s %10.2f %10.2f %8.1f\n", "upload", ms(connector_up), ms(curl_up), connector_up / curl_up);
        std::printf("%-10s %10.2f %10.2f %8.1f\n", "download", ms(connector_down), ms(curl_down),
                    connector_down / curl_down);
    }
    // Runs after the block has ended the server's and the library's lifetimes.
    std::filesystem::remove_all(work);
    return 0;
}
