#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace i18n {

/// A single-byte code page (ISO-8859-n, TIS-620, the Windows 125x pages) as two lookup tables,
/// filled once from the system conversion so that both give the same characters: byte to
/// UTF-8 and character to byte. A value then converts in one pass without a call into the
/// system conversion per value.
///
/// Both conversions handle only what the tables hold: they say false at a byte the code page
/// leaves unassigned, at malformed UTF-8 and at a character the page cannot hold, and the
/// caller then converts the value the general way, which substitutes and reports.
class SingleByteTable {
public:
    /// The table of a code page (an iconv name), built on first use; null when the page is not
    /// a known single-byte page, the system does not know it, or its lower half is not ASCII.
    static const SingleByteTable* find(std::string_view encoding);

    /// Bytes of the code page to UTF-8 (out replaced).
    bool decode(std::string_view bytes, std::string& out) const;
    /// UTF-8 to bytes of the code page (out replaced).
    bool encode(std::string_view utf8, std::string& out) const;

    /// Fills the tables from the system conversion; false when the page does not qualify.
    bool build(const std::string& encoding);

private:
    struct Entry {
        char bytes[3] = {};
        unsigned char length = 0; ///< 0: the byte is unassigned
    };

    std::array<Entry, 128> m_upper{}; ///< bytes 0x80 to 0xFF
    /// The byte of each character of the basic plane that the page holds above 0x7F; 0 where
    /// it holds none. Single-byte pages hold nothing outside the basic plane.
    std::unique_ptr<unsigned char[]> m_bytes;
};

} // namespace i18n
