#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// The encoding of all text the program holds in memory.
inline constexpr const char* kInternalCodePage = "UTF-8";

/// What a conversion does with input that is not valid in its encoding and with characters
/// the target encoding cannot hold.
enum class Unconvertible {
    /// Malformed input becomes U+FFFD and a character the target cannot hold becomes '?', as
    /// the system conversion substitutes; the conversion always gives a text.
    Substitute,
    /// Either case makes the whole conversion fail.
    Fail,
};

/// How a converter reads a code page that has a lookup table here (code page 932, under any of
/// the system's names for it).
enum class Lookup {
    /// The table where it holds the whole text, else the system conversion: the same
    /// characters and verdict either way, the table in one pass without a call into the system.
    Table,
    /// The system conversion alone: what the table is filled from and checked against.
    SystemOnly,
};

/// True when no byte of the text is 0x80 or above (checked eight bytes at a time): such text
/// reads the same in UTF-8 and in every code page whose lower half is ASCII.
bool isAscii(std::string_view text);

/// Converts text between two encodings named as iconv names them ("UTF-8", "CP932" for
/// Shift_JIS as Windows writes it, "CP1252", "ISO-8859-1", "ISO-2022-JP", ...). Conversions
/// go through UTF-8, so a converter between two code pages behaves as the pair of conversions
/// into and out of the internal encoding. Code page 932 is read through its lookup table (see
/// Lookup), so every caller gets it. A converter keeps its iconv descriptors for reuse;
/// one object is used by one thread at a time.
class CodePageConverter {
public:
    CodePageConverter(const std::string& fromCode, const std::string& toCode, Lookup lookup = Lookup::Table);
    ~CodePageConverter();
    CodePageConverter(const CodePageConverter&) = delete;
    CodePageConverter& operator=(const CodePageConverter&) = delete;

    /// False when either encoding is unknown to the system; every conversion then fails.
    bool isValid() const;

    /// True when the converter is valid and reads every byte below 0x80 of its source page as
    /// it is: the lower half of the page is ASCII, as the lookup tables assume.
    bool keepsAscii();

    /// The converted text, or nothing when the converter is not valid or, with Fail, when the
    /// input is malformed or holds a character the target cannot hold.
    std::optional<std::string> convert(std::string_view text,
                                       Unconvertible policy = Unconvertible::Substitute);

    /// The same into out (emptied first, its capacity reused); false where the optional form
    /// gives nothing (out is then empty).
    bool convert(std::string_view text, std::string& out, Unconvertible policy = Unconvertible::Substitute);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// One conversion with a converter the calling thread keeps for the pair of encodings.
std::optional<std::string> convertCodePage(std::string_view text, const std::string& fromCode,
                                           const std::string& toCode,
                                           Unconvertible policy = Unconvertible::Substitute);

/// The same into out, for callers that convert many texts with one buffer.
bool convertCodePage(std::string_view text, const std::string& fromCode, const std::string& toCode,
                     std::string& out, Unconvertible policy = Unconvertible::Substitute);

/// True when the system can convert between the encoding and UTF-8.
bool isCodePageAvailable(const std::string& code);

/// The iconv name of a Windows code page number (932 gives "CP932", 65001 "UTF-8", 28591
/// "ISO-8859-1"), or the empty text for a number without a known counterpart.
std::string codePageName(unsigned codePage);

} // namespace platform
