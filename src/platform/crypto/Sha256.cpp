/*
 * Makes SHA-256 digests with OpenSSL, from memory or from an open file, and writes them as
 * hexadecimal text. Both digest functions start with newContext, feed their bytes in and end with
 * finish; a failure at any step gives no digest.
 */
#include "platform/crypto/Sha256.h"

#include "platform/crypto/OpenSslLibrary.h"

#include <unistd.h>

#include <memory>

#include "platform/crypto/internal/EvpContext.h"

namespace platform {
namespace {

using Context = internal::EvpContext;

// Null stands for a library that did not load, a failed allocation or a failed initialisation
// alike, so callers need one test.
Context newContext() {
    if (crypto::cryptoLibrary() == nullptr)
        return nullptr;
    Context context(crypto::libcrypto().EVP_MD_CTX_new());
    if (context &&
        crypto::libcrypto().EVP_DigestInit_ex(context.get(), crypto::libcrypto().EVP_sha256(), nullptr) != 1)
        context.reset();
    return context;
}

std::optional<Sha256Digest> finish(EVP_MD_CTX* context) {
    Sha256Digest digest{};
    unsigned int length = 0;
    // The length is checked too, so a digest that does not fill the array is never returned.
    if (crypto::libcrypto().EVP_DigestFinal_ex(context, digest.data(), &length) != 1 ||
        length != digest.size())
        return std::nullopt;
    return digest;
}

} // namespace

std::optional<Sha256Digest> sha256(const void* data, std::size_t size) {
    Context context = newContext();
    if (!context || crypto::libcrypto().EVP_DigestUpdate(context.get(), data, size) != 1)
        return std::nullopt;
    return finish(context.get());
}

std::optional<Sha256Digest> sha256OfOpenFile(int fd) {
    Context context = newContext();
    if (!context)
        return std::nullopt;
    char buffer[65536];
    for (off_t offset = 0;;) {
        // pread takes its own offset, so hashing starts at byte 0 wherever the descriptor's
        // position stands, and leaves that position unmoved.
        const ssize_t count = ::pread(fd, buffer, sizeof buffer, offset);
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        if (crypto::libcrypto().EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(count)) != 1)
            return std::nullopt;
        // Advances by the bytes really read, so a short read loses nothing.
        offset += count;
    }
    return finish(context.get());
}

std::string toHexText(const Sha256Digest& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        // High half first: 0xaf gives digits[10] and digits[15], "af".
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

} // namespace platform
