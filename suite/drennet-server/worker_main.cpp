// drennet-worker: one LibreOfficeKit instance of the resident converter.
//   drennet-worker PROFILE
// Started by drennet-server (in the conversion sandbox) with a
// SOCK_SEQPACKET connection as its standard input. It starts the office
// with the profile folder PROFILE and says "ready" (or "failed" NUL REASON),
// then converts one document per packet (a convert request of
// converter_protocol.h: the document and the PDF to write) and answers each
// with an outcome packet, until the server closes the connection.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/seqpacket/seqpacket.h"
#include "suite/conversion/converter_protocol.h"
#include "suite/drennet-server/lok_office.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: drennet-worker PROFILE\n");
        return 1;
    }
    const auto server = platform::seqpacket_connection::adopt(platform::unique_fd(0));
    auto office = lok_office::start(argv[1]);
    if (!office.ok()) {
        (void)server.send(std::string("failed") + '\0' + office.error());
        return 1;
    }
    if (!server.send("ready").ok())
        return 1;
    for (;;) {
        auto packet = server.receive(converter_packet_limit, platform::seqpacket_connection::blocking::wait);
        // The server has gone: so do we, without the office's own shutdown,
        // which takes seconds and keeps nothing we need.
        if (!packet.ok() || !packet.value())
            std::_Exit(0);
        const auto request = decode_convert_request(*packet.value());
        const drennet_outcome outcome =
            request ? office.value().convert(request->source, request->output)
                    : drennet_outcome{drennet_usage, "a request the worker does not understand"};
        if (!server.send(encode_outcome(outcome)).ok())
            std::_Exit(0);
    }
}
