#include "platform/crypto/Md5.h"

#include <openssl/evp.h>

#include <atomic>

#include "platform/crypto/internal/EvpContext.h"

namespace platform {
namespace {

std::atomic<bool> g_fail{false};

} // namespace

std::optional<std::array<unsigned char, 16>> md5(const void* data, std::size_t size) {
    if (g_fail.load()) {
        return std::nullopt;
    }
    internal::EvpContext context(EVP_MD_CTX_new());
    std::array<unsigned char, 16> digest{};
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), data, size) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
        return std::nullopt;
    }
    return digest;
}

namespace md5_detail {
void failForTest(bool fail) {
    g_fail.store(fail);
}
} // namespace md5_detail

} // namespace platform
