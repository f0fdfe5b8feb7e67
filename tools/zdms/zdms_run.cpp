/*
 * Carries out a parsed zdms_command. run_zdms handles init and trust without opening a store; for
 * every other verb it opens the store and hands it to one handler per verb. The handlers resolve
 * ids through parse_document_id and the store's find, write their results to out, and return the
 * first failure as a one-line reason. Store errors arrive already reduced to text.
 */
#include "tools/zdms/zdms_run.h"

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string>

#include "platform/filesystem/replacement_file.h"
#include "platform/text/escape_controls.h"
#include "tools/zdms/document_store.h"
#include "tools/zdms/protocol_url.h"
#include "tools/zdms/webdav_document_store.h"

namespace {

using namespace local_dms;
using outcome = platform::result<void, std::string>;

// A malformed id fails with the parser's text before the store is asked.
zdms_result<document_version> find_version(document_store& opened, const std::string& text) {
    auto id = parse_document_id(text);
    if (!id.ok())
        return id.error().text;
    return opened.find(id.value());
}

outcome add(document_store& opened, const zdms_command& command, std::FILE* out) {
    for (const std::string& file : command.files) {
        // The name comes from name_from_title with an empty title and the file; --name then
        // replaces the name part for every file of the call alike.
        upload content{file, name_from_title("", file), command.folder};
        if (command.name)
            content.name.name = *command.name;
        auto id = opened.add(command.library, content, command.customer);
        // A failure stops the loop, but the files stored before it stay stored and their ids have
        // already been printed.
        if (!id.ok())
            return file + ": " + id.error();
        std::fprintf(out, "%s\n", id.value().text().c_str());
        std::fflush(out);  // a caller that is stopped later still learns what was stored
    }
    return {};
}

outcome list(document_store& opened, const zdms_command& command, std::FILE* out) {
    auto versions = opened.list(command.library);
    if (!versions.ok())
        return versions.error();
    for (const document_version& version : versions.value())
        std::fprintf(out, "%s\t%s\n", version.id.text().c_str(), platform::escape_controls(version.file_name()).c_str());
    return {};
}

outcome show(document_store& opened, const zdms_command& command, std::FILE* out) {
    auto found = find_version(opened, command.ids[0]);
    if (!found.ok())
        return found.error();
    const document_version& v = found.value();
    // The order of this array is the order of the output lines.
    const std::pair<const char*, std::string> lines[] = {
        {"id", v.id.text()},        {"name", v.name},
        {"extension", v.extension}, {"version", std::to_string(v.id.version)},
        {"folder", v.folder},       {"customer", v.customer},
        {"author", v.author},       {"created", v.created},
        {"related", v.related},     {"size", std::to_string(v.size)},
        {"sha256", v.sha256},
    };
    for (const auto& [key, value] : lines)
        std::fprintf(out, "%s: %s\n", key, platform::escape_controls(value).c_str());
    return {};
}

// Written beside the target and renamed into place, so the target is never
// half written; a file already there is replaced only when asked.
outcome export_file(document_store& opened, const zdms_command& command) {
    // The version is looked up before any replacement file is created, so an unknown id leaves
    // nothing on disk.
    auto found = find_version(opened, command.ids[0]);
    if (!found.ok())
        return found.error();
    auto target = platform::replacement_file::create(command.target);
    if (!target.ok())
        return target.error().text();
    // The content is written through the replacement's descriptor; the WebDAV store uses only that
    // descriptor and ignores the path.
    if (auto copied = opened.copy_content(found.value(), target.value().fd(), target.value().path()); !copied.ok())
        return copied.error();
    using platform::replacement_file;
    // With keep, commit fails with EEXIST when the target exists, which turns into the --force
    // hint; any other failure keeps the platform's text.
    const auto existing = command.force ? replacement_file::existing_target::replace
                                        : replacement_file::existing_target::keep;
    if (auto done = target.value().commit(existing); !done.ok()) {
        if (done.error().code == EEXIST)
            return command.target + " exists already; add --force to replace it";
        return done.error().text();
    }
    return {};
}

// "812 bytes", "14.5 MiB".
std::string size_text(int64_t bytes) {
    // Sizes below 1024 are printed exactly; for example, 812 gives "812 bytes".
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    double size = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // Divides until the value is below 1024 or TiB is reached, so a TiB figure may exceed 1024.
    // For example, 15204352 bytes is 14848 KiB, which is then shown as 14.5 MiB.
    for (; size >= 1024 && unit + 1 < std::size(units); ++unit)
        size /= 1024;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", size, units[unit]);
    return text;
}

outcome check(document_store& opened, const zdms_command& command, std::FILE* out) {
    auto report = opened.check();
    if (!report.ok())
        return report.error();
    const store_check_report& r = report.value();
    // Problems are printed first, then leftovers, then unused content, and the summary line last,
    // ending in "ok" or "damaged".
    for (const std::string& problem : r.problems)
        std::fprintf(out, "%s\n", platform::escape_controls(problem).c_str());
    for (const std::string& leftover : r.leftovers)
        std::fprintf(out, "left behind: %s\n", platform::escape_controls(leftover).c_str());
    if (r.unused_content_files > 0)
        std::fprintf(out, "content files no row uses: %lld, %s (the next upload removes those older than an hour)\n",
                     static_cast<long long>(r.unused_content_files), size_text(r.unused_content_bytes).c_str());
    std::fprintf(out, "%s: %lld versions, %lld content files", platform::escape_controls(command.store).c_str(),
                 static_cast<long long>(r.versions), static_cast<long long>(r.content_files));
    if (!r.leftovers.empty())
        std::fprintf(out, ", %zu left by processes that died (harmless; the next upload or open removes them)",
                     r.leftovers.size());
    std::fprintf(out, ": %s\n", r.problems.empty() ? "ok" : "damaged");
    // Problems make the command fail even though the full report has already been printed;
    // leftovers and unused content files alone do not.
    if (!r.problems.empty())
        return "check found " + std::to_string(r.problems.size()) + " problems in " + command.store;
    return {};
}

outcome url(document_store& opened, const zdms_command& command, std::FILE* out) {
    std::vector<url_document> documents;
    for (const std::string& text : command.ids) {
        auto id = parse_document_id(text);
        if (!id.ok())
            return id.error().text;
        auto found = opened.find(id.value());
        if (!found.ok())
            return found.error();
        // An empty customer field would vanish from the URL and shift the others.
        const std::string customer = found.value().customer.empty() ? "0" : found.value().customer;
        const std::string id_text = id.value().text();
        // The document part is the id text after "!"; for example, "DB!1000.1" gives "1000.1".
        documents.push_back({customer, id.value().library, id_text.substr(id_text.find('!') + 1)});
    }
    // The connector and address come from the opened store, so the URL names the same store the
    // ids were found in.
    auto made = protocol_url(command.cwa, opened.connector(), opened.address(), documents);
    if (!made.ok())
        return made.error().reason;
    std::fprintf(out, "%s\n", made.value().c_str());
    return {};
}

}  // namespace

outcome run_zdms(const zdms_command& command, std::FILE* out) {
    // init and trust need no opened store; trust without a URL lists the servers, and with one it
    // adds that collection.
    if (command.verb == zdms_verb::init)
        return init_document_store(command.store);
    if (command.verb == zdms_verb::trust && command.store.empty()) {
        print_webdav_servers(out);
        return {};
    }
    if (command.verb == zdms_verb::trust)
        return trust_webdav_server(command.store);
    // Every other verb needs the opened store, which lives until its handler returns.
    auto opened = open_document_store(command.store);
    if (!opened.ok())
        return opened.error();
    document_store& store = *opened.value();
    switch (command.verb) {
        case zdms_verb::add:
            return add(store, command, out);
        case zdms_verb::list:
            return list(store, command, out);
        case zdms_verb::show:
            return show(store, command, out);
        case zdms_verb::export_file:
            return export_file(store, command);
        case zdms_verb::check:
            return check(store, command, out);
        case zdms_verb::url:
            return url(store, command, out);
        // init and trust have already returned above, so these cases only complete the switch.
        case zdms_verb::init:
        case zdms_verb::trust:
            break;
    }
    return {};
}
