#include "www_data.h"

#include "platform/filesystem/filesystem.h"

namespace gateway_test {

std::string www_data_path(const std::string& name) {
    return platform::own_program_folder().value() + "/www-data/" + name;
}

}  // namespace gateway_test
