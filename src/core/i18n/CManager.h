#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/i18n/CCharset.h"

namespace i18n {

/// The converter of one Specific Character Set (0008,0005) value: its parsed terms and whether
/// the program can decode values written in it and encode text for it.
class CManager {
public:
    /// What a text holds: only 7-bit bytes, bytes of 0x80 and above, or (for a value with code
    /// extensions) escape sequences.
    enum class TextKind { Plain, EightBit, Escapes };

    CManager() = default;
    virtual ~CManager() = default;

    /// Parses the value, rewrites unknown terms by the replacement rules of the replacement
    /// key and evaluates the two abilities against the internal character set; false only
    /// when parsing failed.
    bool init(const char* value);

    /// The abilities as the internal character set judges them. Text in memory is UTF-8 and
    /// holds every character, so they no longer decide whether a value converts: each term's
    /// own conversion does, and reports what it cannot convert.
    bool canDecode() const { return m_canDecode; }
    bool canEncode() const { return m_canEncode; }

    const CCharset& charset() const { return m_charset; }
    /// The value's terms include "ISO_IR 192".
    bool hasUtf8() const { return m_charset.hasTerm(kIsoIr192); }

    /// The kind of a text, every byte of it counted.
    TextKind classifyText(std::string_view text) const;
    bool isPlain(std::string_view text) const { return classifyText(text) == TextKind::Plain; }

    /// The term that decodes component group 0, 1 or 2 (the default term when none fits).
    const TermDef& termForGroup(bool allowUtf8, int group) const;

    /// Decodes the bytes of one component group into internal text; false when some bytes did
    /// not convert (they are replaced, and the rest is kept).
    bool decodeGroup(std::string_view text, int group, std::string& out) const;

    /// Splits a person name value into its groups and decodes them: the alphabetic, the
    /// ideographic and the phonetic text. False when the value is empty or some bytes did not
    /// convert.
    bool decodePersonNameGroups(std::string_view value, std::string& alphabetic, std::string& ideographic,
                                std::string& phonetic) const;

    /// Encodes internal text with the value's first usable term; false when some characters
    /// could not be held (they become '?').
    bool encodeText(std::string_view text, std::string& out) const;

    /// The first two groups of a person name value from the alphabetic and ideographic texts;
    /// false when the result is empty or some characters could not be encoded.
    bool joinPersonNameGroups(const std::string& alphabetic, const std::string& ideographic,
                              std::string& out) const;

    /// One group: empty stays empty, plain text is copied, other text is encoded.
    bool encodeComponent(std::string_view text, std::string& out) const;

private:
    /// Decodes the groups of a person name value that have a target (groups: the value cut at
    /// its separators, blanks trimmed; decoded: the whole value already decoded, or null).
    bool decodeGroups(std::string_view value, const std::array<std::string_view, 3>& groups,
                      const std::array<std::string*, 3>& targets, const std::string* decoded) const;
    bool decodeWithTerm(std::string_view text, const TermDef& term, std::string& out) const;
    bool encodeWithTerm(std::string_view text, const TermDef& term, std::string& out) const;
    const TermDef& encodingTerm() const;
    const TermDef& chooseTermForGroup(bool allowUtf8, int group) const;

    CCharset m_charset;
    /// The term of each group (0 to 2), without and with UTF-8 allowed.
    std::array<std::array<const TermDef*, 3>, 2> m_groupTerms{
        {{&defaultTerm(), &defaultTerm(), &defaultTerm()}, {&defaultTerm(), &defaultTerm(), &defaultTerm()}}};
    bool m_canDecode = false;
    bool m_canEncode = false;
    /// One JIS term decodes every group of a person name (with code extensions, no UTF-8).
    bool m_jisNames = false;
};

/// The text with every ESC ( B and ESC ( J and the term's own escape sequences removed; other
/// bytes, other escape sequences too, stay as they are.
std::string stripEscapeSequences(std::string_view text, const TermDef& term);

} // namespace i18n
