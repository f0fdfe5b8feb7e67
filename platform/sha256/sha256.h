#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// A SHA-256 digest computed piece by piece, for data that is hashed while
// it is copied.
class sha256_hasher {
public:
    sha256_hasher();
    ~sha256_hasher();
    sha256_hasher(const sha256_hasher&) = delete;
    sha256_hasher& operator=(const sha256_hasher&) = delete;

    void update(std::string_view bytes);

    // The digest of everything passed to update(), as 64 lower-case hex
    // digits. Ends the computation: call it once.
    std::string hex_digest();

private:
    struct state;
    std::unique_ptr<state> state_;
};

// The digest of `bytes` as 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace platform
