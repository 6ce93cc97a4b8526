#include "platform/crypto/Md5.h"

#include <openssl/evp.h>

#include <atomic>
#include <memory>

namespace platform {
namespace {

std::atomic<bool> g_fail{false};

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

std::optional<std::array<unsigned char, 16>> md5(const void* data, std::size_t size) {
    if (g_fail.load()) {
        return std::nullopt;
    }
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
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
