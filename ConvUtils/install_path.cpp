#include <algorithm>
#include <string>

#include "ConvUtils/CConvRegKey.h"
#include "ConvUtils/CConvUtils.h"

bool CConvUtils::ReadInstallPath(char16_t* buffer, uint32_t& size, [[maybe_unused]] int kind) {
    CConvRegKey install_path(HKEY_LOCAL_MACHINE, u"Software\\Zentrik\\PDF\\V1", u"InstallPath", u"");
    const std::u16string path = install_path.GetString();  // the empty default when unset
    if (path.empty()) {
        size = 0;
        return false;
    }
    // The whole path or nothing: a cut path would name another folder.
    const uint32_t needed = static_cast<uint32_t>(path.size() + 1);
    if (!buffer || needed > size) {
        size = needed;
        return false;
    }
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = u'\0';
    return true;
}
