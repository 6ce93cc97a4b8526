/*
 * Builds the level 2 header of an archive entry as a byte string: the fixed fields, an extended
 * header with the header's own CRC, then one with the file name. Numbers are stored low byte
 * first. The total size comes first in the header, so it is worked out before anything is
 * appended, and the CRC is patched in last.
 */
#include "platform/lzh/LzhHeader.h"

#include <stdexcept>

#include "platform/lzh/Crc16.h"

namespace platform::lzh {
namespace {

// 2 bytes of size, 5 of method, 12 for three 32-bit fields, 1 + 1 + 2 + 1 and 2 for the next size
// make 26. The CRC offset relies on the method having five characters.
constexpr std::size_t kFixedSize = 26;      // through the first extended header's size
constexpr std::size_t kCrcHeaderSize = 5;   // type, CRC, next size
constexpr std::size_t kNameHeaderFixed = 3; // type, next size
constexpr std::size_t kMaxHeaderSize = 0xFFFF;
constexpr std::uint8_t kReservedAttribute = 0x20;
constexpr std::uint8_t kLevelTwo = 2;
constexpr char kOsUnix = 'U';
constexpr std::uint8_t kCommonHeaderType = 0x00;
constexpr std::uint8_t kFileNameHeaderType = 0x01;
constexpr std::size_t kHeaderCrcOffset = kFixedSize + 1;

void lzhHeaderPut16(std::string& out, std::size_t value) {
    out.push_back(static_cast<char>(value & 0xFFU));
    out.push_back(static_cast<char>((value >> 8) & 0xFFU));
}

void lzhHeaderPut32(std::string& out, std::uint32_t value) {
    lzhHeaderPut16(out, value & 0xFFFFU);
    lzhHeaderPut16(out, value >> 16);
}

void checkName(const std::string& name, std::size_t headerSize) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos) {
        throw std::invalid_argument("an LZH entry name must be a plain file name: " + name);
    }
    // The extra one leaves room for the padding byte, so the final size still fits its 16-bit
    // field.
    if (headerSize + 1 > kMaxHeaderSize) {
        throw std::invalid_argument("an LZH entry name is too long: " + name);
    }
}

} // namespace

std::string makeLevelTwoHeader(const LzhEntryInfo& entry) {
    std::size_t size = kFixedSize + kCrcHeaderSize + kNameHeaderFixed + entry.name.size();
    checkName(entry.name, size);
    // A zero first byte marks the end of an LZH archive, so the size's low byte must not be zero.
    // A 222-character name gives 34 + 222 = 256, which becomes 257.
    const bool padded = (size & 0xFFU) == 0;
    size += padded ? 1 : 0;
    std::string header;
    header.reserve(size);
    lzhHeaderPut16(header, size);
    header += entry.method;
    lzhHeaderPut32(header, entry.packedSize);
    lzhHeaderPut32(header, entry.originalSize);
    lzhHeaderPut32(header, entry.modified);
    header.push_back(static_cast<char>(kReservedAttribute));
    header.push_back(static_cast<char>(kLevelTwo));
    lzhHeaderPut16(header, entry.crc);
    header.push_back(kOsUnix);
    lzhHeaderPut16(header, kCrcHeaderSize);
    header.push_back(static_cast<char>(kCommonHeaderType));
    lzhHeaderPut16(header, 0); // the header CRC, filled in below
    lzhHeaderPut16(header, kNameHeaderFixed + entry.name.size());
    header.push_back(static_cast<char>(kFileNameHeaderType));
    header += entry.name;
    lzhHeaderPut16(header, 0); // no more extended headers
    if (padded) {
        header.push_back('\0');
    }
    // The CRC covers the whole header, padding included, with its own field still zero, so nothing
    // else may change after this.
    const std::uint16_t crc = updateCrc16(0, header.data(), header.size());
    header[kHeaderCrcOffset] = static_cast<char>(crc & 0xFFU);
    header[kHeaderCrcOffset + 1] = static_cast<char>(crc >> 8);
    return header;
}

} // namespace platform::lzh
