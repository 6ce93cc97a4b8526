/*
 * Converts between ISO 2022 JIS and Shift_JIS byte by byte, and strips kanji or katakana from JIS
 * text. Both decoders and the filter ask classifyJisEscape what an escape sequence designates, and
 * the decoders write through DecodeOutput, which sizes the result string up front and trims it at
 * the end. The encoder goes the other way: it maps double-byte characters with sjisToJis and
 * inserts escape sequences when the kind of character changes. No state outlives a call, so a
 * value has to be passed whole, since a kanji run split over two calls would lose its designation.
 */
#include "core/i18n/JisCodec.h"

#include <cstring>

namespace i18n {
namespace {

// Folds ASCII letters only, so the result does not depend on the C locale and bytes of 0x80 or
// above pass unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

JisEscape classifyJisEscape(std::string_view text, std::size_t pos, bool anyCase) {
    // The length test comes first because it also guards the reads at pos, pos + 1 and pos + 2
    // below. An escape sequence cut off by the end of the text is therefore Other.
    if (pos + 3 > text.size() || text[pos] != kEsc) {
        return JisEscape::Other;
    }
    const char intermediate = text[pos + 1];
    const char final = anyCase ? lower(text[pos + 2]) : text[pos + 2];
    // Both sides are folded, so with anyCase ESC $ b counts as ESC $ B; without it the same bytes
    // are Other. The intermediate byte is compared exactly either way.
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

// Inverts jisToSjis. One lead byte covers two rows, and the trail byte tells which: 40 to 9E is
// the odd row, 9F to FC the even one. For 88 9F, r starts as 2 * 88 - E1 = 2F, the trail raises it
// to 30, and c is 9F - 7E = 21, giving code 30 21. On false, row and cell are left untouched.
bool sjisToJis(unsigned char lead, unsigned char trail, unsigned char& row, unsigned char& cell) {
    if (!isSjisLeadByte(lead) || trail < 0x40 || trail == 0x7F || trail > 0xFC) {
        return false;
    }
    // The lead bytes jump from 9F to E0, hence two offsets: 9F starts at row 5D and E0 goes on at
    // 5F. The sum stays an int because high lead bytes exceed a byte's JIS range (FC gives 97),
    // which the row check must see.
    int r = lead <= 0x9F ? 2 * lead - 0xE1 : 2 * lead - 0x161;
    int c = 0;
    if (trail >= 0x9F) {
        ++r;
        c = trail - 0x7E;
    } else {
        // Shift_JIS skips trail byte 7F, so the offset changes there: 7E gives cell 5F and 80
        // gives cell 60.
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

namespace {

// Output of the decoders, which is never longer than their input: an escape sequence writes
// nothing, a pair of JIS bytes a pair of Shift_JIS bytes, a fault one '?'.
class DecodeOutput {
public:
    // The string gets its largest possible size here, and the put methods then write without a
    // bounds check. A decoder must therefore never put more bytes than it has consumed. Resizing
    // may move the string's storage, so the input view must not point into the same string.
    DecodeOutput(std::string& out, std::size_t inputSize) : m_out(out) {
        out.resize(inputSize);
        m_next = out.data();
    }
    // Cuts the string to the bytes written. Until the destructor has run, the string still has the
    // input's length.
    ~DecodeOutput() { m_out.resize(static_cast<std::size_t>(m_next - m_out.data())); }
    DecodeOutput(const DecodeOutput&) = delete;
    DecodeOutput& operator=(const DecodeOutput&) = delete;

    void put(char c) { *m_next++ = c; }
    void put(std::string_view bytes) {
        std::memcpy(m_next, bytes.data(), bytes.size());
        m_next += bytes.size();
    }
    void putKanji(unsigned char row, unsigned char cell) {
        unsigned char lead = 0;
        unsigned char trail = 0;
        jisToSjis(row, cell, lead, trail);
        *m_next++ = static_cast<char>(lead);
        *m_next++ = static_cast<char>(trail);
    }

private:
    std::string& m_out;
    char* m_next;
};

// The bytes from pos up to the next ESC (or the end), copied as they are.
std::size_t copyToEscape(std::string_view text, std::size_t pos, DecodeOutput& out) {
    // Callers come here with a byte at pos that is not ESC, so at least one byte is copied and
    // their loops advance.
    const void* esc = std::memchr(text.data() + pos, kEsc, text.size() - pos);
    const std::size_t end =
        esc != nullptr ? static_cast<std::size_t>(static_cast<const char*>(esc) - text.data()) : text.size();
    out.put(text.substr(pos, end - pos));
    return end;
}

} // namespace

// The kanji flag lasts until the next escape sequence, so a space or a faulty byte does not end a
// run. ESC $ B 30 21 20 ESC ( B becomes 88 9F 20: the pair is converted, the space is kept and the
// escape sequences vanish.
bool decodeJisBuiltIn(std::string_view jis, std::string& sjis) {
    DecodeOutput out(sjis, jis.size());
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
            out.put(jis[i++]);
            continue;
        }
        if (!kanji) {
            i = copyToEscape(jis, i, out);
        } else if (c == ' ') {
            out.put(' ');
            ++i;
        } else if (i + 1 < jis.size() && isJisByte(c) && isJisByte(static_cast<unsigned char>(jis[i + 1]))) {
            out.putKanji(c, static_cast<unsigned char>(jis[i + 1]));
            i += 2;
        } else {
            // Only one byte is given up, so the next byte gets its own chance to start a pair or
            // an escape sequence.
            out.put('?');
            wellFormed = false;
            ++i;
        }
    }
    return wellFormed;
}

// There is no run flag here: a kanji run is consumed by the inner loop right after its escape
// sequence. Whatever follows the run, even more bytes from 21 to 7E, is copied as plain text until
// the next ESC.
bool decodeIso2022Jp(std::string_view jis, std::string& sjis) {
    DecodeOutput out(sjis, jis.size());
    bool wellFormed = true;
    std::size_t i = 0;
    while (i < jis.size()) {
        if (jis[i] != kEsc) {
            i = copyToEscape(jis, i, out);
            continue;
        }
        const JisEscape escape = classifyJisEscape(jis, i, false);
        if (escape == JisEscape::Other) {
            // An escape sequence of another code set, or one cut off by the end of the value,
            // stays in the text.
            out.put(jis[i++]);
            wellFormed = false;
            continue;
        }
        i += 3;
        if (escape != JisEscape::Kanji) {
            continue;
        }
        while (i + 1 < jis.size() && isJisByte(static_cast<unsigned char>(jis[i])) &&
               isJisByte(static_cast<unsigned char>(jis[i + 1]))) {
            out.putKanji(static_cast<unsigned char>(jis[i]), static_cast<unsigned char>(jis[i + 1]));
            i += 2;
        }
        if (i + 1 == jis.size() && isJisByte(static_cast<unsigned char>(jis[i]))) {
            out.put('?'); // half a kanji code at the end of the value
            wellFormed = false;
            ++i;
        }
    }
    return wellFormed;
}

bool encodeIso2022Jp(std::string_view sjis, std::string& jis) {
    jis.clear();
    // Only a first guess for the escape sequences; the string grows when short alternating runs
    // need more.
    jis.reserve(sjis.size() + sjis.size() / 2);
    enum class Mode { Ascii, Kanji, Katakana } mode = Mode::Ascii;
    // Switches the designation, writing nothing when the mode stays the same. A change between
    // kanji and katakana passes through ESC ( B, so 88 9F B1 becomes ESC $ B 30 21 ESC ( B ESC ) I
    // B1 ESC ( B.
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
                // The '?' is an ASCII byte, so an open run has to be closed first, or it would be
                // read as half of a kanji code. One '?' stands for both bytes.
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
    // Closes a run still open at the end, so text appended later starts in ASCII.
    enter(Mode::Ascii);
    return wellFormed;
}

} // namespace i18n

// Walks the text while tracking which run it is in, even when that run is being dropped. Escape
// sequences are matched ignoring case but written in upper case. With only katakana kept, A ESC $
// B 30 21 ESC ( B C becomes AC.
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
            // Sequences of other code sets vary in length: ESC $ ) C takes four bytes, and
            // skipping three would leave the C behind as text. A lone ESC counts as 1, so the walk
            // still advances.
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
                // The return to ASCII is written only if the designation that opened the run was,
                // so no unpaired ESC ( B is left from a dropped run.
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
        // Kanji codes are taken two bytes at a time, because their bytes look like ASCII and would
        // otherwise survive as letters. A space is no JIS byte, so it falls through and is kept
        // even when the kanji go.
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
