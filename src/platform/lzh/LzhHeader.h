#pragma once

// Level 2 headers of LZH archives: a fixed part (method, sizes, time, level 2, the entry's CRC,
// the OS id) followed by extended headers (the header CRC, the file name) and a zero size.
// A header whose size would be a multiple of 256 gets one padding byte, because its first
// byte would otherwise be zero, which readers take for the end of the archive.

#include <cstdint>
#include <string>

namespace platform::lzh {

/// One archive entry as its header describes it.
struct LzhEntryInfo {
    std::string name;   ///< the stored file name, without folders
    std::string method; ///< "-lh5-" or "-lh0-"
    std::uint32_t originalSize = 0;
    std::uint32_t packedSize = 0;
    std::uint16_t crc = 0;      ///< CRC-16 of the original bytes
    std::uint32_t modified = 0; ///< seconds since 1970
};

inline constexpr char kMethodLh5[] = "-lh5-";
inline constexpr char kMethodStored[] = "-lh0-";
inline constexpr std::size_t kHeaderLevelOffset = 20;

/// The header bytes of entry (throws std::invalid_argument for a name with a folder separator
/// or one too long for a header).
std::string makeLevelTwoHeader(const LzhEntryInfo& entry);

} // namespace platform::lzh
