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
/// Decoding handles only what the table holds: it says false at a byte the code page leaves
/// unassigned, and the caller then converts the value the general way, which substitutes and
/// reports. Encoding substitutes malformed UTF-8 itself, as the general way does, and leaves
/// to it only a character the page holds no byte for (the system may still hold it).
class SingleByteTable {
public:
    /// How an encoding went.
    enum class Encoded {
        Clean,       ///< every character converted
        Substituted, ///< complete, with each malformed run replaced as the general way does
        NotHeld,     ///< stopped at a character the table holds no byte for; out is incomplete
    };

    /// The table of a code page (an iconv name), built on first use; null when the page is not
    /// a known single-byte page, the system does not know it, or its lower half is not ASCII.
    static const SingleByteTable* find(std::string_view encoding);

    /// Bytes of the code page to UTF-8 (out replaced).
    bool decode(std::string_view bytes, std::string& out) const;
    /// UTF-8 to bytes of the code page (out replaced).
    Encoded encode(std::string_view utf8, std::string& out) const;

    /// Fills the tables from the system conversion; false when the page does not qualify.
    bool build(const std::string& encoding);

private:
    /// Settles the substitute for malformed UTF-8 as the general conversion does; false when
    /// the system's answer is not one byte.
    bool probeSubstitute(const std::string& encoding);

    struct Entry {
        char bytes[3] = {};
        unsigned char length = 0; ///< 0: the byte is unassigned
    };

    std::array<Entry, 128> m_upper{}; ///< bytes 0x80 to 0xFF
    /// The byte of each character of the basic plane that the page holds above 0x7F; 0 where
    /// it holds none. Single-byte pages hold nothing outside the basic plane.
    std::unique_ptr<unsigned char[]> m_bytes;
    /// What a malformed run of UTF-8 becomes: the page's byte for U+FFFD where the system
    /// encodes it, else "?" (the general conversion's choice).
    char m_substitute = '?';
};

} // namespace i18n
