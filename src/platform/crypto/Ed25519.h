#pragma once

#include <array>
#include <string>

namespace platform {

/// A raw Ed25519 public key (RFC 8032).
using Ed25519PublicKey = std::array<unsigned char, 32>;

/// True when the signature (64 bytes) is the key's Ed25519 signature of the whole message, as
/// "openssl pkeyutl -sign -rawin" makes it. Any malformed input answers false.
bool verifyEd25519(const Ed25519PublicKey& key, const std::string& message, const std::string& signature);

} // namespace platform
