#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace i18n {

class Locale;

/// The escape sequences that designate a term's code set: 3 or 4 bytes each, ESC included;
/// a length of 0 when the term has none.
struct EscapeDef {
    int length = 0;
    std::string_view first;
    std::string_view second; ///< empty when there is only one

    bool any() const { return length != 0; }
    /// The sequence of the term that starts at pos of the text, or 0 when none does.
    std::size_t matchAt(std::string_view text, std::size_t pos) const;
};

/// Which shared locale scans a term's bytes.
enum class TermLocale { None, Utf8, Japanese, Thai };

/// How a term's bytes become internal text and back.
enum class TermCodec {
    Default, ///< the default repertoire: read in the internal locale, written as ASCII
    Jis,     ///< ISO 2022 JIS through the built-in JIS arithmetic and code page 932
    Utf8,    ///< already internal text
    Charset, ///< the system conversion of the term's own encoding
};

/// One defined term of the Specific Character Set (0008,0005).
struct TermDef {
    int index; ///< also the bit of the term in the code-set flags
    std::string_view name;
    int ir; ///< ISO-IR registration number (0 for GB18030 and GBK, which have none)
    EscapeDef escapes;
    TermLocale locale;
    TermCodec codec;
    std::string_view encoding; ///< the system conversion's name, for TermCodec::Charset

    /// The shared locale of the term, or the default locale when it has none.
    const Locale& scanLocale() const;
};

inline constexpr int kTermCount = 24;
/// The terms a value names directly; the rows after them are reached only through the
/// replacement rules (the standard's rules that ship with the program, or a site's).
inline constexpr int kParsedTermCount = 21;

/// Indexes of the terms that the conversions single out.
enum TermIndex : int {
    kIsoIr6 = 0,
    kIsoIr13 = 1,
    kIsoIr192 = 4,
    kIso2022Ir6 = 5,
    kIso2022Ir13 = 6,
    kIso2022Ir87 = 8,
};

/// The known terms, in index order.
const std::array<TermDef, kTermCount>& termTable();

/// The term among the first kParsedTermCount named exactly (byte for byte, case-sensitive) by
/// the text, or null.
const TermDef* lookupTerm(std::string_view text);

/// The term of any row named exactly by a replacement rule's result, or null.
const TermDef* lookupRuleTarget(std::string_view text);

/// The default term, "ISO_IR 6".
const TermDef& defaultTerm();

/// The ISO-IR registration number that a term text names as a whole word ("ISO 2022 IR 13"
/// and "ISO_IR 13" give 13, "ISO 2022 IR 138" gives 138), or -1 when it names none.
int irNumberOf(std::string_view term);

/// Whether one of the items of a (0008,0005) value (separated by backslashes, or by "/") names
/// the given registration number as a whole word.
bool valueNamesIr(std::string_view value, int ir);

/// Hands the registration number of every item of a (0008,0005) value, as valueNamesIr splits
/// it, to take (-1 for an item that names none), one pass for any number of questions.
void forEachItemIr(std::string_view value, const std::function<void(int)>& take);

} // namespace i18n
