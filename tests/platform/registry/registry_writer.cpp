// Test helper: writes `count` REG_DWORD values named <prefix><n> (n = 0 ..
// count-1, value n) into HKCU\<key>, one transaction each, as fast as it can.
// Exits 0 when every write succeeded, 1 otherwise with the reason.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/registry/registry.h"
#include "platform/text/utf.h"

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const std::u16string key_path = platform::to_utf16(argv[1]);
    const std::u16string prefix = platform::to_utf16(argv[2]);
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        // A fresh open each time, as the programs do it.
        auto key = platform::registry_key::create(platform::registry_hive::current_user, key_path);
        if (!key.ok()) {
            std::fprintf(stderr, "%s\n", key.error().text().c_str());
            return 1;
        }
        const std::u16string name = prefix + platform::to_utf16(std::to_string(i));
        if (auto written = key.value().set_value(name, platform::dword_value(i)); !written.ok()) {
            std::fprintf(stderr, "%s\n", written.error().text().c_str());
            return 1;
        }
    }
    return 0;
}
