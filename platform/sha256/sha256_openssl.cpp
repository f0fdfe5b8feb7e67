#include "platform/sha256/sha256.h"

#include <openssl/evp.h>

namespace platform {

struct sha256_hasher::state {
    struct context_deleter {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, context_deleter> context{EVP_MD_CTX_new()};
};

// The context is allocated and set up once; OpenSSL fails these calls only
// when memory runs out, which the rest of the program does not survive either.
sha256_hasher::sha256_hasher() : state_(std::make_unique<state>()) {
    EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr);
}

sha256_hasher::~sha256_hasher() = default;

void sha256_hasher::update(std::string_view bytes) {
    EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size());
}

std::string sha256_hasher::hex_digest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->context.get(), digest, &length);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0f];
    }
    return hex;
}

std::string sha256_hex(std::string_view bytes) {
    sha256_hasher hasher;
    hasher.update(bytes);
    return hasher.hex_digest();
}

}  // namespace platform
