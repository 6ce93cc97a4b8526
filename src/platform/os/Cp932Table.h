#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

/// Code page 932 (Shift_JIS as Windows writes it) to UTF-8 by lookup: every single byte and
/// every lead and trail byte pair the system conversion accepts, filled once from the system
/// conversion so that both give the same characters. A text then converts in one pass without
/// a call into the system conversion.
///
/// The decoder handles only what the table holds: it says false at a byte or pair the system
/// refuses and at a lead byte without its trail, and the caller then converts the text the
/// general way, which substitutes and reports. CodePageConverter does so for every conversion
/// out of code page 932; callers need the table itself only for its characters one by one.
class Cp932Table {
public:
    /// The table when the encoding is code page 932 under one of the system's names for it
    /// ("CP932", "MS932", "WINDOWS-31J", ..., any case), built on first use; null for any other
    /// encoding or when the system cannot convert code page 932.
    static const Cp932Table* find(std::string_view encoding);
    /// The table, built on first use; null when the system cannot convert code page 932.
    static const Cp932Table* shared();
    /// True when the encoding is one of the system's names for code page 932.
    static bool namesCp932(std::string_view encoding);

    /// Bytes of code page 932 to UTF-8 (out replaced; incomplete when false).
    bool decode(std::string_view bytes, std::string& out) const;
    /// The same into room of at least roomFor(bytes.size()) bytes: how many it wrote, or
    /// kRefused (the room then holds part of the text).
    std::size_t decodeInto(std::string_view bytes, char* room) const;
    /// decodeInto of the bytes before the first zero byte (all when there is none), found on
    /// the way: a field that may hold one is converted in one pass.
    std::size_t decodeBeforeZeroInto(std::string_view bytes, char* room) const;
    /// Each byte gives at most three; a character is stored as a word, one byte past its own.
    static constexpr std::size_t roomFor(std::size_t byteCount) { return byteCount * 3 + 1; }
    static constexpr std::size_t kRefused = static_cast<std::size_t>(-1);

    /// The UTF-8 that decode gives for a byte of 0x80 or above read alone; empty where decode
    /// reads the byte as the lead of a pair or refuses it.
    std::string_view single(unsigned char byte) const;
    /// The UTF-8 that decode gives for a lead and a trail byte read as one character; empty
    /// where decode would not read them so (the lead stands alone) or refuses them.
    std::string_view pair(unsigned char lead, unsigned char trail) const;

    /// Fills the table from the system conversion of the encoding; false when the system does
    /// not know it or its single bytes below 0x80 are not ASCII.
    bool build(const std::string& encoding);

private:
    /// A character as decodeInto stores it: its UTF-8 bytes in the low three bytes, its UTF-8
    /// length in the low bits of the top byte and the code page bytes it takes above them; zero
    /// where decode refuses.
    using Entry = std::uint32_t;
    template <bool kBeforeZero> std::size_t decodeText(std::string_view bytes, char* room) const;
    static constexpr unsigned kLengthMask = 0x3;
    static constexpr unsigned kTopShift = 24;
    static constexpr unsigned kStepShift = kTopShift + 2;

    static constexpr unsigned kFirstTrail = 0x40;
    static constexpr unsigned kLastTrail = 0xFC;
    static constexpr unsigned kFirstUpper = 0x80;
    static constexpr std::size_t kUpperBytes = 0x100 - kFirstUpper;

    static Entry makeEntry(std::string_view utf8, unsigned step);
    static std::string_view entryText(const Entry& entry) {
        return {reinterpret_cast<const char*>(&entry), (entry >> kTopShift) & kLengthMask};
    }
    /// The entry of a byte of 0x80 or above and the byte after it (0 at the text's end).
    const Entry& entryAt(unsigned byte, unsigned next) const {
        return m_entries[(byte - kFirstUpper) << 8 | next];
    }

    /// One entry for every byte of 0x80 or above followed by every byte: a single-byte
    /// character under each byte after it, a pair under its trail bytes. A character is one
    /// look-up and one test whatever its kind.
    std::unique_ptr<Entry[]> m_entries;
    /// The bytes of 0x80 or above that lead a pair, a bit each (byte - 0x80): the step to the
    /// next character, which its entry also holds. Read from these two words, the step does
    /// not wait for the entry's load, so that the look-ups of a text's characters overlap
    /// instead of each waiting for the one before.
    std::uint64_t m_pairLeads[2] = {};
};

} // namespace platform
