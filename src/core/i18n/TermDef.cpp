/*
 * Holds the fixed table of character set terms and answers questions about it. lookupTerm and
 * lookupRuleTarget turn a term's text into a row; the row then finds its escape sequences in a
 * text through matchAt and names the shared locale for its bytes through scanLocale. irNumberOf,
 * and the two item functions built on it, read the raw value without the table, so they also
 * return numbers that no row has. The table is constant, so pointers and references to its rows
 * stay valid for the whole run.
 */
#include "core/i18n/TermDef.h"

#include "core/i18n/Locale.h"

namespace i18n {
namespace {

constexpr std::string_view kEscB = "\x1b(B";
constexpr std::string_view kEscJ = "\x1b(J";
constexpr std::string_view kEscGIKatakana = "\x1b(I";
constexpr std::string_view kEscG1Katakana = "\x1b)I";

// A row's position must equal its index, because TermIndex and defaultTerm pick rows by position.
// lookupTerm sees only rows 0 to 20, so a row inserted before 21 becomes nameable by a value
// directly and shifts all rows behind it. The two sequences of a row share its one length.
constexpr std::array<TermDef, kTermCount> kTerms = {{
    {0, "ISO_IR 6", 6, {}, TermLocale::None, TermCodec::Default, {}},
    {1, "ISO_IR 13", 13, {3, kEscGIKatakana, kEscG1Katakana}, TermLocale::None, TermCodec::Jis, {}},
    {2, "ISO_IR 100", 100, {}, TermLocale::None, TermCodec::Charset, "ISO-8859-1"},
    {3, "ISO_IR 166", 166, {}, TermLocale::Thai, TermCodec::Charset, "TIS-620"},
    {4, "ISO_IR 192", 192, {}, TermLocale::Utf8, TermCodec::Utf8, {}},
    {5, "ISO 2022 IR 6", 6, {3, kEscB, kEscJ}, TermLocale::None, TermCodec::Default, {}},
    {6, "ISO 2022 IR 13", 13, {3, kEscGIKatakana, kEscG1Katakana}, TermLocale::None, TermCodec::Jis, {}},
    {7, "ISO 2022 IR 58", 58, {4, "\x1b$)A", {}}, TermLocale::None, TermCodec::Charset, "GB2312"},
    {8, "ISO 2022 IR 87", 87, {3, "\x1b$B", {}}, TermLocale::Japanese, TermCodec::Jis, {}},
    {9, "ISO 2022 IR 100", 100, {3, "\x1b-A", {}}, TermLocale::None, TermCodec::Charset, "ISO-8859-1"},
    {10, "ISO 2022 IR 101", 101, {3, "\x1b-B", {}}, TermLocale::None, TermCodec::Charset, "ISO-8859-2"},
    {11, "ISO 2022 IR 109", 109, {3, "\x1b-C", {}}, TermLocale::None, TermCodec::Charset, "ISO-8859-3"},
    {12, "ISO 2022 IR 110", 110, {3, "\x1b-D", {}}, TermLocale::None, TermCodec::Charset, "ISO-8859-4"},
    {13, "ISO 2022 IR 126", 126, {3, "\x1b-F", {}}, TermLocale::None, TermCodec::Charset, "ISO-8859-7"},
    {14, "ISO 2022 IR 127", 127, {3, "\x1b-G", {}}, TermLocale::None, TermCodec::Charset, "ISO-8859-6"},
    {15, "ISO 2022 IR 138", 138, {3, "\x1b-H", {}}, TermLocale::None, TermCodec::Charset, "ISO-8859-8"},
    {16, "ISO 2022 IR 144", 144, {3, "\x1b-L", {}}, TermLocale::None, TermCodec::Charset, "ISO-8859-5"},
    {17, "ISO 2022 IR 148", 148, {3, "\x1b-M", {}}, TermLocale::None, TermCodec::Charset, "ISO-8859-9"},
    {18, "ISO 2022 IR 149", 149, {4, "\x1b$)C", {}}, TermLocale::None, TermCodec::Charset, "EUC-KR"},
    // JIS X 0212 has no counterpart in code page 932; its runs stay as they are.
    {19, "ISO 2022 IR 159", 159, {4, "\x1b$(D", {}}, TermLocale::None, TermCodec::Default, {}},
    {20, "ISO 2022 IR 166", 166, {3, "\x1b-T", {}}, TermLocale::Thai, TermCodec::Charset, "TIS-620"},
    // Reached through the replacement rules only.
    {21, "ISO 2022 IR 203", 203, {3, "\x1b-b", {}}, TermLocale::None, TermCodec::Charset, "ISO-8859-15"},
    {22, "GB18030", 0, {}, TermLocale::None, TermCodec::Charset, "GB18030"},
    {23, "GBK", 0, {}, TermLocale::None, TermCodec::Charset, "GBK"},
}};

bool isTermBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::size_t EscapeDef::matchAt(std::string_view text, std::size_t pos) const {
    if (length == 0 || pos >= text.size()) {
        return 0;
    }
    const std::string_view rest = text.substr(pos);
    // The test for an empty second is needed: every text starts with the empty string, so a row
    // with a single sequence would otherwise match at any position.
    if (rest.starts_with(first) || (!second.empty() && rest.starts_with(second))) {
        return static_cast<std::size_t>(length);
    }
    return 0;
}

const Locale& TermDef::scanLocale() const {
    switch (locale) {
    case TermLocale::Utf8:
        return locales().utf8();
    case TermLocale::Japanese:
        return locales().japanese();
    case TermLocale::Thai:
        return locales().thai();
    case TermLocale::None:
        break;
    }
    return locales().defaultLocale();
}

const std::array<TermDef, kTermCount>& termTable() {
    return kTerms;
}

const TermDef* lookupTerm(std::string_view text) {
    for (int i = 0; i < kParsedTermCount; ++i) {
        if (kTerms[static_cast<std::size_t>(i)].name == text) {
            return &kTerms[static_cast<std::size_t>(i)];
        }
    }
    return nullptr;
}

const TermDef* lookupRuleTarget(std::string_view text) {
    for (const TermDef& term : kTerms) {
        if (term.name == text) {
            return &term;
        }
    }
    return nullptr;
}

const TermDef& defaultTerm() {
    return kTerms[kIsoIr6];
}

int irNumberOf(std::string_view term) {
    while (!term.empty() && isTermBlank(term.back())) {
        term.remove_suffix(1);
    }
    // The search runs from the end, so the last "IR" decides; if that one does not start a word,
    // an earlier one is not tried.
    const std::size_t ir = term.rfind("IR");
    if (ir == std::string_view::npos) {
        return -1;
    }
    // "IR" must start a word: at the start of the term, or after a blank or an underscore.
    if (ir > 0 && !isTermBlank(term[ir - 1]) && term[ir - 1] != '_') {
        return -1;
    }
    std::size_t pos = ir + 2;
    // In "ISO 2022 IR 138" the "IR" stands at 9, this loop moves pos from 11 to 12, and the digits
    // build 1, 13, 138.
    while (pos < term.size() && (isTermBlank(term[pos]) || term[pos] == '_')) {
        ++pos;
    }
    if (pos == term.size()) {
        return -1;
    }
    int number = 0;
    for (; pos < term.size(); ++pos) {
        const char c = term[pos];
        // The limit is tested before the multiplication, so number is at most 100000 there and the
        // result at most 1000009, which fits an int. One character that is no digit spoils the
        // whole term: "IR 13a" gives -1.
        if (c < '0' || c > '9' || number > 100000) {
            return -1;
        }
        number = number * 10 + (c - '0');
    }
    return number;
}

void forEachItemIr(std::string_view value, const std::function<void(int)>& take) {
    std::size_t start = 0;
    // With "<=" an empty value still yields one item, and a trailing separator yields an empty
    // last one; both reach take as -1. At start == size, substr is still valid and returns an
    // empty text.
    while (start <= value.size()) {
        // A value without backslashes may separate its terms with "/", as parsing allows.
        std::size_t end = start;
        while (end < value.size() && value[end] != '\\' && value[end] != '/') {
            ++end;
        }
        take(irNumberOf(value.substr(start, end - start)));
        start = end + 1;
    }
}

bool valueNamesIr(std::string_view value, int ir) {
    bool named = false;
    forEachItemIr(value, [&](int number) { named = named || number == ir; });
    return named;
}

} // namespace i18n
