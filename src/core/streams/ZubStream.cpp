/*
 * Holds the parts of the stream that need no inlining: the fallbacks used when the read window
 * cannot serve a request, the line reader and the binary writers, all resting on the virtual read,
 * write, getLength and getPosition. Multi-byte numbers are swapped just before they are written. A
 * separate check looks at a path's file system to decide whether the file may be read in place.
 */
#include "core/streams/ZubStream.h"

#include <sys/vfs.h>

#include <algorithm>
#include <cstring>
#include <vector>

void ZubStream::readExactFromSource(void* buffer, std::size_t count) {
    if (count == 0) {
        return;
    }
    // Read is called once, so a short count is taken as the end of the stream and not continued.
    std::size_t got = read(buffer, count);
    if (got != count) {
        throw ZubReadException("read past the end of the stream: wanted " + std::to_string(count) +
                               " bytes, got " + std::to_string(got));
    }
}

std::string ZubStream::readLine() {
    std::string line;
    char c;
    while (read(&c, 1) == 1) {
        line.push_back(c);
        std::size_t n = line.size();
        // Only the pair CR LF ends a line: "a\nb\r\n" gives "a\nb", and "ab\r\r\n" gives "ab".
        if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') {
            // CR and LF are single bytes in every code page the system uses, so a byte scan
            // finds the same run a character scan would.
            std::size_t end = line.find_last_not_of("\r\n");
            line.resize(end == std::string::npos ? 0 : end + 1);
            return line;
        }
    }
    return line;
}

std::uint64_t ZubStream::remainingFromSource() {
    std::uint64_t length = getLength();
    std::uint64_t position = getPosition();
    // The comparison keeps the unsigned difference from wrapping when the position lies past the
    // end.
    return position < length ? length - position : 0;
}

void ZubStream::writeByte(std::uint8_t value) {
    write(&value, 1);
}

void ZubStream::writeUShort(std::uint16_t value) {
    if (m_swap) {
        value = zubswap::swap16(value);
    }
    write(&value, 2);
}

void ZubStream::writeVR(std::uint16_t value) {
    write(&value, 2);
}

void ZubStream::writeULong(std::uint32_t value) {
    if (m_swap) {
        value = zubswap::swap32(value);
    }
    write(&value, 4);
}

void ZubStream::writeDouble(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    if (m_swap) {
        bits = zubswap::swap64(bits);
    }
    write(&bits, 8);
}

void ZubStream::writeTag(std::uint16_t group, std::uint16_t element) {
    // Each half is swapped on its own and the group stays first: 0x0008, 0x0010 is written as 00
    // 08 00 10 when swapping.
    writeUShort(group);
    writeUShort(element);
}

void ZubStream::writeFill(std::size_t count, std::uint8_t byte) {
    if (count == 0) {
        return;
    }
    // The block is capped at 64 KiB and reused: 150000 bytes go out as 65536, 65536 and 18928.
    std::vector<std::uint8_t> fill(std::min<std::size_t>(count, 65536), byte);
    while (count > 0) {
        std::size_t n = std::min(count, fill.size());
        write(fill.data(), n);
        count -= n;
    }
}

void ZubStream::writeString(const std::string& text, bool padEven) {
    std::size_t n = text.size();
    // 0xFFFF is refused too, since it is odd and padding would raise it to 0x10000, which the
    // prefix cannot hold. Nothing has been written yet at this point.
    if (n > 0xFFFE) {
        throw TAppException("text too long for a 16-bit length prefix");
    }
    if (padEven && (n & 1)) {
        // The prefix counts the pad: "ABC" is written with length 4, then its three bytes and a
        // space.
        writeUShort(static_cast<std::uint16_t>(n + 1));
        write(text.data(), n);
        writeByte(0x20);
        return;
    }
    writeUShort(static_cast<std::uint16_t>(n));
    if (n > 0) {
        write(text.data(), n);
    }
}

void ZubStream::writeFixedString(const std::string& text, std::size_t width) {
    std::size_t n = std::min(text.size(), width);
    if (n > 0) {
        write(text.data(), n);
    }
    writeFill(width - n, 0x20);
}

namespace zubswap {
void swapUnits(void* data, std::size_t length, std::size_t unitSize) {
    auto* p = static_cast<std::uint8_t*>(data);
    // The division drops a partial unit: 10 bytes in units of 4 give 2 units, and the last 2 bytes
    // stay. unitSize must not be 0.
    std::size_t units = length / unitSize;
    for (std::size_t i = 0; i < units; ++i, p += unitSize) {
        std::reverse(p, p + unitSize);
    }
}
} // namespace zubswap

bool canReadFileInPlace(const std::string& path) {
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        return false;
    }
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0) {
        return true; // the open that follows reports a missing file itself
    }
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x9660:     // ISO 9660 (CD-ROM)
    case 0x15013346: // UDF (DVD)
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
        return false;
    // A file system not listed above counts as fit for reading in place.
    default:
        return true;
    }
}
