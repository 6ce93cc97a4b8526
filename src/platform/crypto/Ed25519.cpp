/*
 * Checks an Ed25519 signature over a whole message with OpenSSL's one-shot verify call, and treats
 * every failure on the way as a signature that does not match.
 */
#include "platform/crypto/Ed25519.h"

#include "platform/crypto/OpenSslLibrary.h"

#include <memory>

#include "platform/crypto/internal/EvpContext.h"

namespace platform {
namespace {

// unique_ptr skips the deleter for a null key, so this runs only after the library's table was
// found.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { crypto::libcrypto().EVP_PKEY_free(key); }
};

constexpr std::size_t kSignatureSize = 64;

} // namespace

bool verifyEd25519(const Ed25519PublicKey& key, const std::string& message, const std::string& signature) {
    // This check must precede every libcrypto() call, since libcrypto() dereferences the pointer
    // tested here.
    if (signature.size() != kSignatureSize || crypto::cryptoLibrary() == nullptr)
        return false;
    std::unique_ptr<EVP_PKEY, KeyFree> publicKey(
        crypto::libcrypto().EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    internal::EvpContext context(crypto::libcrypto().EVP_MD_CTX_new());
    if (!publicKey || !context ||
        crypto::libcrypto().EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) !=
            1)
        return false;
    // Compared with 1 because OpenSSL reports errors with other values, negative ones included.
    return crypto::libcrypto().EVP_DigestVerify(
               context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
               reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

} // namespace platform
