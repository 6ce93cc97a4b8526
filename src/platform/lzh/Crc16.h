#pragma once

// The CRC-16 of LZH archives (polynomial x^16 + x^15 + x^2 + 1, reflected as 0xA001, starting
// at zero): over each entry's original bytes and over each level 2 header.

#include <cstddef>
#include <cstdint>

namespace platform::lzh {

/// Continues crc over size bytes; start with 0.
std::uint16_t updateCrc16(std::uint16_t crc, const void* data, std::size_t size);

} // namespace platform::lzh
