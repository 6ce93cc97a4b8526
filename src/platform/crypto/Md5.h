#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace platform {

/// The MD5 digest of the bytes (OpenSSL EVP); nothing when the digest cannot be made.
std::optional<std::array<unsigned char, 16>> md5(const void* data, std::size_t size);

namespace md5_detail {
/// Seam for tests: while set, md5 fails as if no digest context could be made.
void failForTest(bool fail);
} // namespace md5_detail

} // namespace platform
