// drennet-message /versions: one line naming the libraries it reads with.
// drennet-message SOURCE FOLDER: reads the saved message SOURCE (.eml or
// .msg, by its extension) and unpacks it into the empty FOLDER as
// message_folder.h describes. drennet runs it in the sandbox, so that a
// fault in reading a hostile message reaches nothing but FOLDER.
// Exit 0 when unpacked; 3 with the reason on standard error ("is not a
// valid .eml document") when SOURCE is not a readable message; 2 when
// FOLDER cannot be written; 1 on bad usage.
#include <gmime/gmime.h>
#include <gsf/gsf.h>
#include <strings.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "suite/drennet/message/message_folder.h"
#include "suite/drennet/message/mime_message.h"
#include "suite/drennet/message/outlook_message.h"
#include "suite/drennet/message/tnef_attachments.h"

namespace {

int fail(int status, const std::string& reason) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc == 2 && std::string(argv[1]) == "/versions") {
        std::printf("GMime %u.%u.%u, libgsf %d.%d.%d, libytnef\n", gmime_major_version, gmime_minor_version,
                    gmime_micro_version, libgsf_major_version, libgsf_minor_version, libgsf_micro_version);
        return 0;
    }
    if (argc != 3)
        return fail(1, "usage: drennet-message SOURCE FOLDER");
    const std::string source = argv[1];
    const std::string extension = std::filesystem::path(source).extension();
    const bool outlook = ::strcasecmp(extension.c_str(), ".msg") == 0;
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return fail(2, "cannot read " + source);
    std::ostringstream content;
    content << in.rdbuf();
    auto message = outlook ? read_outlook_message(content.str()) : read_mime_message(content.str());
    if (!message.ok())
        return fail(3, message.error().reason);
    unwrap_tnef(message.value());
    if (auto written = write_message_folder(message.value(), argv[2]); !written.ok())
        return fail(2, written.error().text());
    return 0;
} catch (const std::exception& e) {
    return fail(2, e.what());
}
