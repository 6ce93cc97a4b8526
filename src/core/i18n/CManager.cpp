#include "core/i18n/CManager.h"

#include <array>
#include <cstring>

#include "core/i18n/CharsetSetup.h"
#include "core/i18n/Conversion.h"
#include "core/i18n/JisCodec.h"
#include "core/i18n/StandardRules.h"
#include "core/text/TextUtil.h"
#include "platform/os/CodePage.h"

namespace i18n {
namespace {

constexpr std::uint64_t bit(int index) {
    return std::uint64_t{1} << index;
}

const std::string kManagerShiftJis = "CP932";
const std::string kAscii = "US-ASCII";

bool isJisTerm(const TermDef& term) {
    return term.codec == TermCodec::Jis;
}

// "ISO_IR 6" and "ISO 2022 IR 6" name only the default repertoire: a group is never better
// decoded or encoded with them than with a following term.
bool isDefaultRepertoire(const TermDef& term) {
    return term.index == kIsoIr6 || term.index == kIso2022Ir6;
}

// The positions of the "=" that separate the component groups of a person name value (at most
// two). With code extensions, a multi-byte set designated to G0 (ESC $ B, ESC $ ( D) makes
// pairs of 7-bit bytes one character, so an "=" byte inside such a run is part of a character.
// Whether some byte of the eight in word equals the byte of pattern (the byte repeated).
constexpr bool hasByte(std::uint64_t word, std::uint64_t pattern) {
    const std::uint64_t x = word ^ pattern;
    return ((x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL) != 0;
}

// The position of the next "=" or ESC at or after pos, or the end; eight bytes at a time
// where neither occurs.
std::size_t findSeparatorOrEscape(std::string_view text, std::size_t pos) {
    for (; pos + 8 <= text.size(); pos += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + pos, 8);
        if (hasByte(word, 0x3D3D3D3D3D3D3D3DULL) || hasByte(word, 0x1B1B1B1B1B1B1B1BULL)) {
            break;
        }
    }
    while (pos < text.size() && text[pos] != '=' && text[pos] != kEsc) {
        ++pos;
    }
    return pos;
}

// A person name value cut into its component groups (blanks trimmed), with whether each is
// plain (the test of classifyText).
struct NameGroups {
    std::array<std::string_view, 3> text{};
    std::array<bool, 3> plain{true, true, true};
    std::size_t cuts = 0;
};

// One walk over the value finds the separators and classifies the groups. With code
// extensions (escapeAware), a multi-byte set designated to G0 (ESC $ B, ESC $ ( D) makes pairs
// of 7-bit bytes one character, so an "=" byte inside such a run is part of a character.
NameGroups splitNameGroups(std::string_view value, bool escapeAware, bool escapesMatter) {
    NameGroups out;
    std::size_t start = 0;
    bool escape = false;
    const auto close = [&](std::size_t end) {
        const std::string_view group = value.substr(start, end - start);
        out.text[out.cuts] = util::trimBlanksAndTabs(group);
        out.plain[out.cuts] = platform::isAscii(group) && !(escape && escapesMatter);
        escape = false;
    };
    std::size_t i = 0;
    while (i < value.size()) {
        i = findSeparatorOrEscape(value, i);
        if (i == value.size()) {
            break;
        }
        if (value[i] == '=') {
            if (out.cuts < 2) {
                close(i);
                ++out.cuts;
                start = i + 1;
            }
            ++i;
            continue;
        }
        escape = true;
        const std::size_t length = escapeAware ? escapeSequenceLength(value, i) : 1;
        const bool multiByteG0 = length >= 3 && value[i + 1] == '$' && (length == 3 || value[i + 2] == '(');
        i += length;
        if (multiByteG0) {
            // Pairs of 7-bit bytes, "=" among them, up to where the converter's decoder ends the
            // run: a byte outside 21 to 7E.
            while (i < value.size() && static_cast<unsigned char>(value[i]) > 0x20 &&
                   static_cast<unsigned char>(value[i]) < 0x7F) {
                i += i + 1 < value.size() ? 2 : 1;
            }
        }
    }
    close(value.size());
    return out;
}

// The groups of a person name value that one JIS walk cut (jisToInternal), as splitNameGroups
// cuts them: the walk takes only values whose bytes are all below 0x80 and whose kanji runs
// both walks end alike, so a group is plain exactly when no escape sequence came in it.
NameGroups jisNameGroups(std::string_view value, const TextCuts& cuts) {
    NameGroups out;
    out.cuts = cuts.count;
    std::size_t start = 0;
    for (std::size_t g = 0; g <= cuts.count; ++g) {
        const std::size_t end = g < cuts.count ? cuts.input[g] : value.size();
        out.text[g] = util::trimBlanksAndTabs(value.substr(start, end - start));
        out.plain[g] = !cuts.escaped[g];
        start = end + 1;
    }
    return out;
}

} // namespace

std::string stripEscapeSequences(std::string_view text, const TermDef& term) {
    if (text.size() <= 2) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == kEsc && text.size() - i >= 3) {
            const std::string_view rest = text.substr(i);
            if (rest.starts_with("\x1b(B") || rest.starts_with("\x1b(J")) {
                i += 3;
                continue;
            }
            if (const std::size_t own = term.escapes.matchAt(text, i); own != 0 && own <= rest.size()) {
                i += own;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

bool CManager::init(const char* value) {
    m_canDecode = false;
    m_canEncode = false;
    m_jisNames = false;
    if (!m_charset.parse(value)) {
        return false;
    }
    if (m_charset.hasUnknown() && !replacement.empty()) {
        ReplacementRuleSet rules;
        if (replacement.getRules(rules, replacementKey.empty() ? nullptr : replacementKey.c_str())) {
            m_charset.applyReplacement(rules);
        }
    }
    // What the site's rules leave unknown, the standard's tables may still name.
    if (m_charset.hasUnknown()) {
        m_charset.applyReplacement(standardRules(), true);
    }
    // The terms of the groups are asked for with every value decoded: chosen once here.
    for (int utf8 = 0; utf8 < 2; ++utf8) {
        for (int group = 0; group < 3; ++group) {
            m_groupTerms[static_cast<std::size_t>(utf8)][static_cast<std::size_t>(group)] =
                &chooseTermForGroup(utf8 != 0, group);
        }
    }
    const std::array<const TermDef*, 3>& groupTerms = m_groupTerms[1];
    m_jisNames = m_charset.hasEscapes() && !hasUtf8() && isJisTerm(*groupTerms[0]) &&
                 groupTerms[1] == groupTerms[0] && groupTerms[2] == groupTerms[0];
    const std::uint64_t v = m_charset.flags();
    const std::uint64_t internal = internalCharset.flags();
    if (v == 0 || internal == 0) {
        return true;
    }
    const std::uint64_t s = v & ~(bit(kIsoIr6) | bit(kIsoIr192) | bit(kIso2022Ir6));
    const bool covered = !m_charset.hasUnknown() && s != 0 && (s & ~internal) == 0;
    const bool utf8 = (v & bit(kIsoIr192)) != 0;
    m_canDecode = covered || utf8 || m_charset.isDefaultOnly();
    m_canEncode = covered || utf8 || internalCharset.isDefaultOnly();
    return true;
}

CManager::TextKind CManager::classifyText(std::string_view text) const {
    // Every byte counts, those after a NUL too: a text is handed on unconverted only when it
    // holds no 8-bit byte at all.
    if (!platform::isAscii(text)) {
        return TextKind::EightBit;
    }
    if (m_charset.hasEscapes() && text.find(kEsc) != std::string_view::npos) {
        return TextKind::Escapes;
    }
    return TextKind::Plain;
}

const TermDef& CManager::chooseTermForGroup(bool allowUtf8, int group) const {
    const std::vector<CCharset::Term>& terms = m_charset.terms();
    const int n = static_cast<int>(terms.size());
    if (n == 0) {
        return defaultTerm();
    }
    if (n == 1) {
        const TermDef* only = terms[0].def;
        return only != nullptr && (allowUtf8 || only->index != kIsoIr192) ? *only : defaultTerm();
    }
    static constexpr std::array<std::array<int, 3>, 3> kCandidates = {{{1, 2, 3}, {2, 1, 3}, {3, 1, 2}}};
    const int g = group < 0 ? 0 : (group > n - 1 ? n - 1 : group);
    std::array<int, 3> candidates{};
    std::size_t count = 0;
    for (int number : kCandidates[static_cast<std::size_t>(g > 2 ? 2 : g)]) {
        if (number <= n) {
            candidates[count++] = number;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const TermDef* def = terms[static_cast<std::size_t>(candidates[i] - 1)].def;
        const bool last = i + 1 == count;
        if (def != nullptr && (last || !isDefaultRepertoire(*def)) &&
            (allowUtf8 || def->index != kIsoIr192)) {
            return *def;
        }
    }
    return defaultTerm();
}

const TermDef& CManager::termForGroup(bool allowUtf8, int group) const {
    return *m_groupTerms[allowUtf8 ? 1 : 0]
                        [static_cast<std::size_t>(group < 0 ? 0 : (group > 2 ? 2 : group))];
}

bool CManager::decodeWithTerm(std::string_view text, const TermDef& term, std::string& out) const {
    if (isJisTerm(term)) {
        if (jisToInternal(text, JisReading::Converter, out)) {
            return true;
        }
        thread_local std::string sjis;
        const bool wellFormed = decodeIso2022Jp(text, sjis);
        return toInternal(sjis, kManagerShiftJis, out) && wellFormed;
    }
    if (term.codec == TermCodec::Utf8) {
        return utf8ToInternal(text, out);
    }
    std::string stripped;
    if (term.escapes.any()) {
        stripped = stripEscapeSequences(text, term);
        text = stripped;
    }
    if (term.codec == TermCodec::Charset) {
        return toInternal(text, std::string(term.encoding), out);
    }
    return toInternal(text, internalLocale.locale().encoding(), out);
}

bool CManager::decodeGroup(std::string_view text, int group, std::string& out) const {
    const TermDef& term = termForGroup(true, group);
    if (decodeWithTerm(text, term, out)) {
        return true;
    }
    if (term.index == kIsoIr192) {
        // Not UTF-8 after all: read it with the group's other term.
        return decodeWithTerm(text, termForGroup(false, group), out);
    }
    return false;
}

bool CManager::decodePersonNameGroups(std::string_view value, std::string& alphabetic,
                                      std::string& ideographic, std::string& phonetic) const {
    alphabetic.clear();
    ideographic.clear();
    phonetic.clear();
    // A JIS value is cut and decoded in one walk where that reads it as the general way does.
    thread_local std::string decoded;
    TextCuts cuts;
    const bool walked = m_jisNames && jisToInternal(value, JisReading::Converter, decoded, &cuts);
    const bool byteSearch = hasUtf8() || !m_charset.hasEscapes();
    const NameGroups split =
        walked ? jisNameGroups(value, cuts) : splitNameGroups(value, !byteSearch, m_charset.hasEscapes());
    const std::array<std::string_view, 3>& groups = split.text;
    std::size_t count = split.cuts + 1;
    if (groups[count - 1].empty()) {
        --count; // an empty last group does not count
    }
    if (count == 0) {
        return false;
    }
    const bool plain1 = split.plain[0];
    const bool present2 = count >= 2;
    const bool plain2 = !present2 || split.plain[1];
    if (plain1 && plain2) {
        alphabetic.assign(groups[0]);
        ideographic.assign(groups[1]);
        return true;
    }
    // Where each group goes (table of the documents); null where it is not decoded.
    std::array<std::string*, 3> targets{};
    if (plain1) {
        alphabetic.assign(groups[0]);
        targets[1] = &ideographic;
    } else if (present2 && plain2) {
        alphabetic.assign(groups[1]);
        targets[0] = &ideographic;
    } else if (present2) {
        // Both groups carry non-ASCII text: the first is kept as the alphabetic name rather than
        // dropped, now that text in memory can hold it.
        targets[0] = &alphabetic;
        targets[1] = &ideographic;
    } else {
        targets[0] = &ideographic;
    }
    if (count == 3 && !split.plain[2]) {
        targets[2] = &phonetic;
    }
    return decodeGroups(value, groups, targets, walked ? &decoded : nullptr);
}

bool CManager::decodeGroups(std::string_view value, const std::array<std::string_view, 3>& groups,
                            const std::array<std::string*, 3>& targets, const std::string* decoded) const {
    const TermDef* shared = nullptr;
    int count = 0;
    for (int g = 0; g < 3; ++g) {
        if (targets[static_cast<std::size_t>(g)] == nullptr) {
            continue;
        }
        const TermDef& term = termForGroup(true, g);
        shared = count == 0 || shared == &term ? &term : nullptr;
        ++count;
    }
    if (count >= 2 && shared != nullptr && shared->index != kIsoIr192) {
        // One term decodes every group: the value is decoded once and cut at its separators,
        // which decoding leaves as the only "=" characters (a conversion costs more than the
        // few bytes of a group).
        thread_local std::string whole;
        const bool ok = decoded != nullptr || decodeWithTerm(value, *shared, whole);
        std::string_view rest(decoded != nullptr ? *decoded : whole);
        for (std::size_t g = 0; g < 3; ++g) {
            const std::size_t cut = g < 2 ? rest.find('=') : std::string_view::npos;
            if (targets[g] != nullptr) {
                targets[g]->assign(util::trimBlanksAndTabs(rest.substr(0, cut)));
            }
            rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        }
        return ok;
    }
    bool ok = true;
    for (std::size_t g = 0; g < 3; ++g) {
        if (targets[g] != nullptr) {
            ok = decodeGroup(groups[g], static_cast<int>(g), *targets[g]) && ok;
        }
    }
    return ok;
}

const TermDef& CManager::encodingTerm() const {
    const std::vector<CCharset::Term>& terms = m_charset.terms();
    if (terms.empty()) {
        return defaultTerm();
    }
    if (terms.size() == 1) {
        return terms[0].def != nullptr ? *terms[0].def : defaultTerm();
    }
    for (std::size_t i = 0; i < 2; ++i) {
        if (terms[i].def != nullptr && !isDefaultRepertoire(*terms[i].def)) {
            return *terms[i].def;
        }
    }
    if (terms.size() >= 3 && terms[2].def != nullptr) {
        return *terms[2].def;
    }
    return defaultTerm();
}

bool CManager::encodeWithTerm(std::string_view text, const TermDef& term, std::string& out) const {
    if (isJisTerm(term)) {
        thread_local std::string sjis;
        const bool held = fromInternal(text, kManagerShiftJis, sjis);
        return encodeIso2022Jp(sjis, out) && held;
    }
    if (term.codec == TermCodec::Utf8) {
        return internalToUtf8(text, out);
    }
    if (term.codec == TermCodec::Charset) {
        return fromInternal(text, std::string(term.encoding), out);
    }
    // The default repertoire is ASCII; only where the settings say that text in memory is
    // the default repertoire are the bytes of the internal locale written as they are.
    return fromInternal(text, m_canEncode ? internalLocale.locale().encoding() : kAscii, out);
}

bool CManager::encodeText(std::string_view text, std::string& out) const {
    const TermDef& term = encodingTerm();
    if (encodeWithTerm(text, term, out)) {
        return true;
    }
    if (term.index == kIsoIr192) {
        return encodeWithTerm(text, termForGroup(false, 0), out);
    }
    return false;
}

bool CManager::encodeComponent(std::string_view text, std::string& out) const {
    if (text.empty() || isPlain(text)) {
        out.assign(text);
        return true;
    }
    return encodeText(text, out);
}

bool CManager::joinPersonNameGroups(const std::string& alphabetic, const std::string& ideographic,
                                    std::string& out) const {
    out.clear();
    const bool plainAlphabetic = isPlain(alphabetic);
    const std::string* first = nullptr;
    const std::string* second = nullptr;
    if (alphabetic.empty()) {
        second = ideographic.empty() ? nullptr : &ideographic;
    } else if (plainAlphabetic) {
        first = &alphabetic;
        second = ideographic.empty() ? nullptr : &ideographic;
    } else if (ideographic.empty()) {
        second = &alphabetic;
    } else if (isPlain(ideographic)) {
        first = &ideographic;
        second = &alphabetic;
    } else {
        // Both texts need encoding: both are kept, each in its own group.
        first = &alphabetic;
        second = &ideographic;
    }
    bool ok = true;
    if (first != nullptr) {
        ok = encodeComponent(*first, out);
    }
    if (second != nullptr) {
        std::string encoded;
        ok = encodeComponent(*second, encoded) && ok;
        out += '=';
        out += encoded;
    }
    return ok && !out.empty();
}

} // namespace i18n
