#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace platform {

using Sha256Digest = std::array<unsigned char, 32>;

/// The SHA-256 digest of the bytes (OpenSSL EVP); nothing when it cannot be made.
std::optional<Sha256Digest> sha256(const void* data, std::size_t size);
/// The SHA-256 digest of everything an open file holds, read from its start through the
/// descriptor (not its name, which may meanwhile name another file).
std::optional<Sha256Digest> sha256OfOpenFile(int fd);
/// Lower-case hexadecimal text of a digest.
std::string toHexText(const Sha256Digest& digest);

} // namespace platform
