#include "www_data.h"

#include "platform/filesystem/filesystem.h"

namespace gateway_test {

std::string www_data_path(const std::string& name) {
    const std::string program = platform::own_program_path().value();
    return program.substr(0, program.rfind('/') + 1) + "www-data/" + name;
}

}  // namespace gateway_test
