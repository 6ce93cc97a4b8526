#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace platform {

/// The MD5 digest of the bytes (RFC 1321, computed here); nothing only under the test seam below.
std::optional<std::array<unsigned char, 16>> md5(const void* data, std::size_t size);

namespace md5_detail {
/// Seam for tests: while set, md5 fails as if no digest context could be made.
void failForTest(bool fail);
} // namespace md5_detail

} // namespace platform
