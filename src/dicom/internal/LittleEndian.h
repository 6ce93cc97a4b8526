#pragma once

#include <cstdint>

namespace dicom_internal {

/// The 16-bit number of two bytes in little-endian order, wherever they lie: the reads in place
/// take their header fields with it.
inline std::uint16_t littleEndian16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

} // namespace dicom_internal
