#pragma once

// The digest context of OpenSSL's EVP interface as an owning pointer, shared by the digests and
// the signature check; not for use outside crypto/.

#include <memory>

#include "platform/crypto/OpenSslLibrary.h"

namespace platform::internal {

/// Frees a digest context.
struct EvpContextFree {
    void operator()(EVP_MD_CTX* context) const { crypto::libcrypto().EVP_MD_CTX_free(context); }
};

/// An owned digest context.
using EvpContext = std::unique_ptr<EVP_MD_CTX, EvpContextFree>;

} // namespace platform::internal
