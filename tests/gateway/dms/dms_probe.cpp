// Test helper: a handler in a process of its own, so that "beside the
// program" is the folder a test copied this program to. Runs init and
// prints its result ("init 0x0", "init 0x80004005").
#include <cstdio>

#include "Common/ZeltGwySrv/ZeltGateWay/dms/DMS_connector_handler.h"

int main() {
    DMS_connector_handler handler(nullptr);
    std::printf("init 0x%x\n", static_cast<unsigned>(handler.init()));
    return 0;
}
