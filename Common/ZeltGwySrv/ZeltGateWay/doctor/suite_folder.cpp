#include "Common/ZeltGwySrv/ZeltGateWay/doctor/suite_folder.h"

#include "platform/filesystem/filesystem.h"

std::string suite_folder() {
    const auto folder = platform::own_program_folder();
    return folder.ok() ? folder.value() + "/" : std::string("/opt/zentrik/");
}
