// ZeltGateWay: the gateway service, the protocol-URL runner and the service
// installer in one program; CZeltGateWayApp chooses which.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Common/ZeltGwySrv/ZeltGateWay/CZeltGateWayApp.h"
#include "platform/text/utf.h"

int main(int argc, char** argv) try {
    std::vector<std::u16string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(platform::to_utf16(argv[i]));
    CZeltGateWayApp app;
    if (app.InitInstance(arguments))
        return app.Run();
    return app.exit_code();
} catch (const std::exception& e) {
    std::fprintf(stderr, "ZeltGateWay: %s\n", e.what());
    return 1;
}
