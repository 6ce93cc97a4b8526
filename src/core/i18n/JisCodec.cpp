#include "core/i18n/JisCodec.h"

namespace i18n {
namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isJisByte(unsigned char c) {
    return c >= 0x21 && c <= 0x7E;
}

void appendSjis(std::string& out, unsigned char row, unsigned char cell) {
    unsigned char lead = 0;
    unsigned char trail = 0;
    jisToSjis(row, cell, lead, trail);
    out += static_cast<char>(lead);
    out += static_cast<char>(trail);
}

} // namespace

JisEscape classifyJisEscape(std::string_view text, std::size_t pos, bool anyCase) {
    if (pos + 3 > text.size() || text[pos] != kEsc) {
        return JisEscape::Other;
    }
    const char intermediate = text[pos + 1];
    const char final = anyCase ? lower(text[pos + 2]) : text[pos + 2];
    const auto is = [&](char expected) { return final == (anyCase ? lower(expected) : expected); };
    if (intermediate == '$' && is('B')) {
        return JisEscape::Kanji;
    }
    if (intermediate == ')' && is('I')) {
        return JisEscape::KatakanaG1;
    }
    if (intermediate == '(' && is('I')) {
        return JisEscape::KatakanaG0;
    }
    if (intermediate == '(' && (is('B') || is('J'))) {
        return JisEscape::Ascii;
    }
    return JisEscape::Other;
}

void jisToSjis(unsigned char row, unsigned char cell, unsigned char& lead, unsigned char& trail) {
    unsigned l = (static_cast<unsigned>(row) - 0x21) / 2 + 0x81;
    if (l > 0x9F) {
        l += 0x40;
    }
    unsigned t = 0;
    if ((row & 1) != 0) {
        t = cell + 0x1Fu + (cell >= 0x60 ? 1u : 0u);
    } else {
        t = cell + 0x7Eu;
    }
    lead = static_cast<unsigned char>(l);
    trail = static_cast<unsigned char>(t);
}

bool sjisToJis(unsigned char lead, unsigned char trail, unsigned char& row, unsigned char& cell) {
    if (!isSjisLeadByte(lead) || trail < 0x40 || trail == 0x7F || trail > 0xFC) {
        return false;
    }
    int r = lead <= 0x9F ? 2 * lead - 0xE1 : 2 * lead - 0x161;
    int c = 0;
    if (trail >= 0x9F) {
        ++r;
        c = trail - 0x7E;
    } else {
        c = trail < 0x80 ? trail - 0x1F : trail - 0x20;
    }
    // JIS X 0208 uses rows 1 to 8 and 16 to 84; code page 932 puts its own characters in
    // row 13 and from row 89 on.
    const bool jisRow = (r >= 0x21 && r <= 0x28) || (r >= 0x30 && r <= 0x74);
    if (!jisRow || !isJisByte(static_cast<unsigned char>(c))) {
        return false;
    }
    row = static_cast<unsigned char>(r);
    cell = static_cast<unsigned char>(c);
    return true;
}

std::size_t escapeSequenceLength(std::string_view text, std::size_t pos) {
    std::size_t end = pos + 1;
    while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x20 &&
           static_cast<unsigned char>(text[end]) <= 0x2F) {
        ++end;
    }
    if (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x30 &&
        static_cast<unsigned char>(text[end]) <= 0x7E) {
        return end + 1 - pos;
    }
    return 1;
}

bool decodeJisBuiltIn(std::string_view jis, std::string& sjis) {
    sjis.clear();
    sjis.reserve(jis.size());
    bool wellFormed = true;
    bool kanji = false;
    std::size_t i = 0;
    while (i < jis.size()) {
        const unsigned char c = static_cast<unsigned char>(jis[i]);
        if (c == static_cast<unsigned char>(kEsc)) {
            const JisEscape escape = classifyJisEscape(jis, i, true);
            if (escape != JisEscape::Other) {
                kanji = escape == JisEscape::Kanji;
                i += 3;
                continue;
            }
            // An escape sequence of another code set, or one cut off by the end of the value,
            // stays in the text and ends a kanji run: the bytes after it are not JIS X 0208.
            kanji = false;
            wellFormed = false;
        }
        if (!kanji || c == ' ') {
            sjis += static_cast<char>(c);
            ++i;
            continue;
        }
        if (i + 1 < jis.size() && isJisByte(c) && isJisByte(static_cast<unsigned char>(jis[i + 1]))) {
            appendSjis(sjis, c, static_cast<unsigned char>(jis[i + 1]));
            i += 2;
            continue;
        }
        sjis += '?';
        wellFormed = false;
        ++i;
    }
    return wellFormed;
}

bool decodeIso2022Jp(std::string_view jis, std::string& sjis) {
    sjis.clear();
    sjis.reserve(jis.size());
    bool wellFormed = true;
    std::size_t i = 0;
    while (i < jis.size()) {
        if (jis[i] != kEsc) {
            sjis += jis[i++];
            continue;
        }
        if (jis.size() - i < 3) {
            wellFormed = false; // an escape sequence cut off by the end of the value stays
            sjis += jis[i++];
            continue;
        }
        const JisEscape escape = classifyJisEscape(jis, i, false);
        if (escape == JisEscape::Other) {
            sjis += jis[i++];
            wellFormed = false;
            continue;
        }
        i += 3;
        if (escape != JisEscape::Kanji) {
            continue;
        }
        while (i + 1 < jis.size() && isJisByte(static_cast<unsigned char>(jis[i])) &&
               isJisByte(static_cast<unsigned char>(jis[i + 1]))) {
            appendSjis(sjis, static_cast<unsigned char>(jis[i]), static_cast<unsigned char>(jis[i + 1]));
            i += 2;
        }
        if (i + 1 == jis.size() && isJisByte(static_cast<unsigned char>(jis[i]))) {
            sjis += '?'; // half a kanji code at the end of the value
            wellFormed = false;
            ++i;
        }
    }
    return wellFormed;
}

bool encodeIso2022Jp(std::string_view sjis, std::string& jis) {
    jis.clear();
    jis.reserve(sjis.size() + sjis.size() / 2);
    enum class Mode { Ascii, Kanji, Katakana } mode = Mode::Ascii;
    const auto enter = [&](Mode next) {
        if (mode == next) {
            return;
        }
        if (mode != Mode::Ascii) {
            jis += "\x1b(B";
        }
        if (next == Mode::Kanji) {
            jis += "\x1b$B";
        } else if (next == Mode::Katakana) {
            jis += "\x1b)I";
        }
        mode = next;
    };
    bool wellFormed = true;
    std::size_t i = 0;
    while (i < sjis.size()) {
        const unsigned char c = static_cast<unsigned char>(sjis[i]);
        if (isSjisLeadByte(c) && i + 1 < sjis.size()) {
            unsigned char row = 0;
            unsigned char cell = 0;
            if (sjisToJis(c, static_cast<unsigned char>(sjis[i + 1]), row, cell)) {
                enter(Mode::Kanji);
                jis += static_cast<char>(row);
                jis += static_cast<char>(cell);
            } else {
                enter(Mode::Ascii);
                jis += '?';
                wellFormed = false;
            }
            i += 2;
            continue;
        }
        if (isKatakanaByte(c)) {
            enter(Mode::Katakana);
            jis += static_cast<char>(c);
        } else if (c >= 0x80) {
            enter(Mode::Ascii); // a cut-off lead byte or a byte code page 932 does not use
            jis += '?';
            wellFormed = false;
        } else {
            enter(Mode::Ascii);
            jis += static_cast<char>(c);
        }
        ++i;
    }
    enter(Mode::Ascii);
    return wellFormed;
}

} // namespace i18n

std::string filterJisText(std::string_view text, bool keepKanji, bool keepKatakana) {
    using namespace i18n;
    if (keepKanji && keepKatakana) {
        return std::string(text);
    }
    const bool plainOnly = !keepKanji && !keepKatakana;
    enum class Run { None, Kanji, Katakana } run = Run::None;
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == static_cast<unsigned char>(kEsc)) {
            const JisEscape escape = classifyJisEscape(text, i, true);
            const std::size_t length = escape == JisEscape::Other ? escapeSequenceLength(text, i) : 3;
            if (escape == JisEscape::Kanji) {
                run = Run::Kanji;
                if (keepKanji) {
                    out += "\x1b$B";
                }
            } else if (escape == JisEscape::KatakanaG1) {
                run = Run::Katakana;
                if (keepKatakana) {
                    out += "\x1b)I";
                }
            } else if (escape == JisEscape::Ascii) {
                if ((run == Run::Kanji && keepKanji) || (run == Run::Katakana && keepKatakana)) {
                    out += "\x1b(B";
                }
                run = Run::None;
            } else if (!plainOnly) {
                out.append(text.substr(i, length));
            }
            i += length;
            continue;
        }
        if (run == Run::Kanji && isJisByte(c) && i + 1 < text.size()) {
            if (keepKanji) {
                out.append(text.substr(i, 2));
            }
            i += 2;
            continue;
        }
        if (!isKatakanaByte(c) || keepKatakana) {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out;
}
