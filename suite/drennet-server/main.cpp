// drennet-server: the user's resident converter, started by drennet.
#include "suite/drennet-server/converter_server.h"

int main() {
    return run_converter_server();
}
