#include "core/i18n/MultibyteCtrl.h"

#include <array>
#include <cstdint>
#include <vector>

#include "core/i18n/CManager.h"
#include "core/i18n/CharsetSetup.h"
#include "core/i18n/Conversion.h"
#include "core/i18n/Utf8Chars.h"
#include "core/messages/Language.h"
#include "platform/os/CodePage.h"

namespace {

using i18n::valueNamesIr;

const std::string kMultibyteShiftJis = "CP932";
constexpr int kKanjiIr = 87;
constexpr int kKatakanaIr = 13;
constexpr int kThaiIr = 166;
constexpr int kUtf8Ir = 192;

// Whether a Japanese-interface control keeps a converter for its value: a value in UTF-8, or one
// that names only sets the built-in JIS decoder does not serve (Latin-1, Thai, Korean, ...). The
// data says what its bytes are, whatever the interface; only undeclared bytes and the JIS sets
// take the Japanese road.
bool declaresItsOwnSet(const i18n::CManager& converter) {
    if (converter.hasUtf8()) {
        return true;
    }
    bool ownSet = false;
    for (const i18n::CCharset::Term& term : converter.charset().terms()) {
        if (term.def == nullptr) {
            continue;
        }
        if (term.def->codec == i18n::TermCodec::Jis) {
            return false;
        }
        ownSet = ownSet || term.def->codec == i18n::TermCodec::Charset;
    }
    return ownSet;
}

// The converter for a value, by the interface regime: every value gets one with an interface
// other than Japanese; with the Japanese interface a value that declares its own set does.
std::unique_ptr<i18n::CManager> makeConverter(const char* value) {
    if (!i18n::overseas && (value == nullptr || *value == '\0')) {
        return nullptr;
    }
    auto converter = std::make_unique<i18n::CManager>();
    const bool initialised = converter->init(value);
    if (i18n::overseas || (initialised && declaresItsOwnSet(*converter))) {
        return converter;
    }
    return nullptr;
}

// What a converter made from a value depends on besides the value.
struct ConverterState {
    bool overseas = false;
    std::uint64_t internalFlags = 0;
    bool internalDefaultOnly = false;
    bool internalUnknown = false;
    std::uint64_t rulesGeneration = 0;
    std::string replacementKey;

    static ConverterState current() {
        return {i18n::overseas,
                i18n::internalCharset.flags(),
                i18n::internalCharset.isDefaultOnly(),
                i18n::internalCharset.hasUnknown(),
                i18n::replacement.generation(),
                i18n::replacementKey};
    }
    bool isCurrent() const {
        return overseas == i18n::overseas && internalFlags == i18n::internalCharset.flags() &&
               internalDefaultOnly == i18n::internalCharset.isDefaultOnly() &&
               internalUnknown == i18n::internalCharset.hasUnknown() &&
               rulesGeneration == i18n::replacement.generation() && replacementKey == i18n::replacementKey;
    }
};

// The converter for a value to be encoded, or null. Encoders are called once for each value
// written, mostly with the few values of one data set; parsing the value each time would cost
// more than encoding a short text, so each thread keeps the converters of the last values it
// met, for as long as the state they were made from stays the same.
const i18n::CManager* temporaryConverter(const char* value) {
    struct Entry {
        bool filled = false;
        std::string value;
        ConverterState state;
        std::unique_ptr<i18n::CManager> converter;
    };
    constexpr std::size_t kKept = 4;
    thread_local std::array<Entry, kKept> kept;
    thread_local std::size_t next = 0;
    for (const Entry& entry : kept) {
        if (entry.filled && entry.value == value && entry.state.isCurrent()) {
            return entry.converter.get();
        }
    }
    Entry& entry = kept[next];
    next = (next + 1) % kKept;
    entry = {true, value, ConverterState::current(), makeConverter(value)};
    return entry.converter.get();
}

// The converter of a control made from a value, or null, and whether the value names terms that
// are not known. Reading a folder of files makes a control for every file, nearly always from
// the same value, so each thread keeps what the last values gave, for as long as the state they
// were made from stays the same. A converter is only read once made, so controls share it.
struct ControlConverter {
    std::shared_ptr<const i18n::CManager> converter;
    bool unknownTerms = false;
    // The repertoires the value names, read once per value with its converter.
    bool kanji = false;
    bool katakana = false;
    bool thai = false;
};

ControlConverter makeControlConverter(const std::string& value) {
    ControlConverter made{makeConverter(value.c_str())};
    if (!value.empty()) {
        // Whole terms are compared: "ISO 2022 IR 138" (Hebrew) does not name IR 13.
        i18n::forEachItemIr(value, [&made](int ir) {
            made.kanji = made.kanji || ir == kKanjiIr;
            made.katakana = made.katakana || ir == kKatakanaIr;
            made.thai = made.thai || ir == kThaiIr;
        });
    }
    if (made.converter) {
        made.unknownTerms = made.converter->charset().hasUnknown();
    } else if (!value.empty()) {
        i18n::CCharset terms;
        terms.parse(value.c_str());
        made.unknownTerms = terms.hasUnknown();
    }
    return made;
}

const ControlConverter& controlConverter(const std::string& value) {
    // No value at home: no converter, and nothing to look up (most controls are made so).
    static const ControlConverter none;
    if (value.empty() && !i18n::overseas) {
        return none;
    }
    struct Entry {
        bool filled = false;
        std::string value;
        ConverterState state;
        ControlConverter made;
    };
    constexpr std::size_t kKept = 4;
    thread_local std::array<Entry, kKept> kept;
    thread_local std::size_t next = 0;
    for (const Entry& entry : kept) {
        if (entry.filled && entry.value == value && entry.state.isCurrent()) {
            return entry.made;
        }
    }
    Entry& entry = kept[next];
    next = (next + 1) % kKept;
    entry = {true, value, ConverterState::current(), makeControlConverter(value)};
    return entry.made;
}

bool finish(bool clean, std::string_view operation, std::string_view value, std::size_t bytes, bool* ok) {
    if (!clean) {
        i18n::reportConversionFault(operation, value, bytes);
    }
    if (ok != nullptr) {
        *ok = clean;
    }
    return clean;
}

// Internal text as ISO 2022 JIS, by way of code page 932.
bool encodeJis(std::string_view text, std::string& out) {
    if (platform::isAscii(text)) {
        out.assign(text);
        return true;
    }
    thread_local std::string sjis;
    const bool held = i18n::fromInternal(text, kMultibyteShiftJis, sjis);
    return i18n::encodeIso2022Jp(sjis, out) && held;
}

// The items of a value, split as parsing splits it: at backslashes, or at "/" when it has none.
std::vector<std::string> nonEmptyItems(const std::string& value) {
    const char separator = value.find('\\') == std::string::npos ? '/' : '\\';
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t end = value.find(separator, start);
        std::string item = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!item.empty()) {
            items.push_back(std::move(item));
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return items;
}

bool removeFirstNaming(std::vector<std::string>& items, int ir) {
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (i18n::irNumberOf(*it) == ir) {
            items.erase(it);
            return true;
        }
    }
    return false;
}

std::string joinItems(const std::vector<std::string>& items) {
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            joined += '\\';
        }
        joined += items[i];
    }
    return joined;
}

std::size_t itemCount(std::string_view value) {
    if (value.empty()) {
        return 3;
    }
    std::size_t count = 1;
    for (char c : value) {
        count += c == '\\' ? 1 : 0;
    }
    return count;
}

bool holdsWideCharacter(std::string_view text) {
    std::size_t length = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += length) {
        if (i18n::isWideCharacter(i18n::codePointAt(text, pos, length))) {
            return true;
        }
    }
    return false;
}

} // namespace

MultibyteCtrl::MultibyteCtrl(const char* value) : m_received(value != nullptr ? value : "") {
    const ControlConverter& made = controlConverter(m_received);
    m_converter = made.converter;
    m_kanji = made.kanji;
    m_katakana = made.katakana;
    m_thai = made.thai;
    if (made.unknownTerms) {
        i18n::reportUnknownTerms(m_received);
    }
}

MultibyteCtrl::~MultibyteCtrl() = default;

void MultibyteCtrl::reset() {
    m_kanji = false;
    m_katakana = false;
    m_received.clear();
    m_forWriting.clear();
}

void MultibyteCtrl::setSpecificCharacterSet(const std::string& value) {
    m_forWriting = value;
    if (!value.empty()) {
        m_thai = valueNamesIr(std::string_view(value).substr(0, value.find('\\')), kThaiIr);
    }
}

bool MultibyteCtrl::namesItsOwnSet() const {
    if (!m_converter) {
        return false;
    }
    for (const i18n::CCharset::Term& term : m_converter->charset().terms()) {
        if (term.def != nullptr && term.def->codec != i18n::TermCodec::Default) {
            return true;
        }
    }
    return false;
}

bool MultibyteCtrl::hasUtf8() const {
    return m_converter != nullptr && m_converter->hasUtf8();
}

std::string MultibyteCtrl::buildSpecificCharacterSet() {
    if (m_converter) {
        std::vector<std::string> names;
        for (const i18n::CCharset::Term& term : m_converter->charset().terms()) {
            if (term.def == nullptr) {
                continue;
            }
            // An empty first value stays empty: it stands for the default repertoire of a value
            // with code extensions, which "ISO_IR 6" would not.
            const bool emptyFirst = term.text.empty() || term.text == "\\";
            const std::string name = term.keepsText ? term.text : std::string(term.def->name);
            names.push_back(emptyFirst ? std::string() : name);
        }
        if (!names.empty()) {
            m_received = joinItems(names);
            return m_received;
        }
    }
    std::vector<std::string> items = nonEmptyItems(m_received);
    bool kanji = m_kanji;
    bool katakana = m_katakana;
    bool thai = m_thai;
    bool latin1 = false;
    if (!items.empty()) {
        latin1 = removeFirstNaming(items, 100);
        removeFirstNaming(items, 6);
        kanji = removeFirstNaming(items, kKanjiIr) || kanji;
        katakana = removeFirstNaming(items, kKatakanaIr) || katakana;
        thai = removeFirstNaming(items, kThaiIr) || thai;
    }
    std::vector<std::string> front;
    if (!kanji && !katakana && !thai) {
        front.emplace_back(latin1 ? "ISO 2022 IR 100" : "ISO 2022 IR 6");
    } else {
        front.emplace_back();
        if (thai) {
            front.emplace_back("ISO 2022 IR 166");
        } else if (kanji) {
            front.emplace_back("ISO 2022 IR 87");
        }
        if (katakana) {
            front.emplace_back("ISO 2022 IR 13");
        }
    }
    front.insert(front.end(), items.begin(), items.end());
    m_received = joinItems(front);
    return m_received;
}

std::string MultibyteCtrl::getSpecificCharacterSet() {
    if (!m_forWriting.empty()) {
        return m_forWriting;
    }
    std::string built = buildSpecificCharacterSet();
    const int language = util::getLanguage();
    // Text typed under an interface other than Japanese or Thai is written in the default
    // repertoire; values that came in a set of their own keep it, as their bytes do.
    if (language != 0 && language != 4 && !namesItsOwnSet()) {
        return "ISO 2022 IR 6";
    }
    return built;
}

std::string MultibyteCtrl::decode(std::string_view value, bool* ok) const {
    std::string out;
    bool clean = true;
    if (m_converter) {
        if (value.empty() || m_converter->isPlain(value)) {
            out.assign(value);
        } else {
            clean = m_converter->decodeGroup(value, 0, out);
        }
    } else if (m_kanji || m_katakana) {
        if (!i18n::jisToInternal(value, i18n::JisReading::BuiltIn, out)) {
            thread_local std::string sjis;
            const bool wellFormed = i18n::decodeJisBuiltIn(value, sjis);
            clean = i18n::toInternal(sjis, kMultibyteShiftJis, out) && wellFormed;
        }
    } else {
        // Bytes that no usable character set explains are read in the internal locale.
        clean = i18n::toInternal(value, i18n::internalLocale.locale().encoding(), out);
    }
    finish(clean, "decoding", m_received, value.size(), ok);
    return out;
}

void MultibyteCtrl::decodePersonName(std::string_view value, std::string& ideographic,
                                     std::string& alphabetic, std::string& phonetic, bool* ok) const {
    if (!m_converter) {
        bool clean = true;
        const std::string text = decode(value, &clean);
        splitPersonName(text, m_thai, ideographic, alphabetic, phonetic);
        if (ok != nullptr) {
            *ok = clean;
        }
        return;
    }
    thread_local std::array<std::string, 3> groups;
    const bool clean = m_converter->decodePersonNameGroups(value, groups[0], groups[1], groups[2]);
    for (auto [group, target] : {std::pair{0, &alphabetic}, {1, &ideographic}, {2, &phonetic}}) {
        if (!groups[static_cast<std::size_t>(group)].empty()) {
            target->assign(groups[static_cast<std::size_t>(group)]);
        }
    }
    // An empty value is no fault, only an empty name.
    finish(clean || value.empty(), "decoding a person name", m_received, value.size(), ok);
}

void MultibyteCtrl::noteCodeSets(std::string_view text) {
    bool run = false;
    std::size_t i = 0;
    while (i < text.size() && !(m_kanji && m_katakana)) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == static_cast<unsigned char>(i18n::kEsc)) {
            const i18n::JisEscape escape = i18n::classifyJisEscape(text, i, true);
            if (escape == i18n::JisEscape::Kanji) {
                m_kanji = true;
                run = true;
            } else if (escape == i18n::JisEscape::KatakanaG1) {
                m_katakana = true;
                run = false;
            } else if (escape == i18n::JisEscape::Ascii) {
                run = false;
            }
            i += escape == i18n::JisEscape::Other ? i18n::escapeSequenceLength(text, i) : 3;
            continue;
        }
        if (run) {
            i += c == ' ' ? 1 : 2;
            continue;
        }
        if (c >= 0x80) {
            std::size_t length = 0;
            const char32_t character = i18n::codePointAt(text, i, length);
            if (character != i18n::kNoCharacter && length > 1) {
                // Internal text: the JIS encoder writes half-width katakana in a katakana run
                // and every other character in a kanji run.
                (i18n::isHalfWidthKatakana(character) ? m_katakana : m_kanji) = true;
                i += length;
                continue;
            }
            if (i18n::isKatakanaByte(c)) {
                m_katakana = true;
            }
        }
        ++i;
    }
}

std::string encodeDicomString(std::string_view text, const char* value, bool* ok) {
    const char* v = value != nullptr ? value : "";
    std::string out;
    bool clean = true;
    if (const i18n::CManager* converter = temporaryConverter(v)) {
        if (text.empty() || converter->isPlain(text)) {
            out.assign(text);
        } else {
            clean = converter->encodeText(text, out);
        }
    } else {
        clean = encodeJis(text, out);
    }
    finish(clean, "encoding", v, text.size(), ok);
    return out;
}

namespace {

// The text of a person name value before encoding, by the rules of the built-in encoder:
// groups are written only as far as the value's number of items allows, and an alphabetic
// group of half-width katakana is the phonetic reading.
std::string joinJapanesePersonName(const std::string& ideographic, const std::string& alphabetic,
                                   const std::string& phonetic, std::string_view value) {
    const std::size_t n = itemCount(value);
    const bool thai = valueNamesIr(value, kThaiIr);
    const bool katakana = valueNamesIr(value, kKatakanaIr);
    const bool kanaReading = !alphabetic.empty() && !thai && i18n::containsHalfWidthKatakana(alphabetic);
    const std::string& reading = kanaReading ? alphabetic : phonetic;
    std::string text = kanaReading ? std::string() : alphabetic;
    if (text.empty() && ideographic.empty() && reading.empty()) {
        return {};
    }
    if (!ideographic.empty()) {
        if (n >= 2) {
            text += "=" + ideographic;
        }
        if (n > 2 && !reading.empty()) {
            text += "=" + reading;
        }
        return text;
    }
    if (!alphabetic.empty() && !kanaReading) {
        if (n >= 2 && !phonetic.empty()) {
            text += "=";
            if (n > 2 || katakana) {
                text += "=" + phonetic;
            }
        }
        return text;
    }
    if (n >= 2) {
        text += "=";
    }
    if (n > 2 || katakana) {
        text += "=" + reading;
    }
    return text;
}

} // namespace

std::string encodeDicomPersonName(const std::string& ideographic, const std::string& alphabetic,
                                  const std::string& phonetic, const char* value, bool* ok) {
    const char* v = value != nullptr ? value : "";
    const i18n::CManager* converter = temporaryConverter(v);
    if (converter == nullptr) {
        return encodeDicomString(joinJapanesePersonName(ideographic, alphabetic, phonetic, v), nullptr, ok);
    }
    std::string joined;
    bool clean = converter->joinPersonNameGroups(alphabetic, ideographic, joined) || joined.empty();
    if (!joined.empty() && converter->hasUtf8() && !phonetic.empty()) {
        std::string encoded;
        clean = converter->encodeComponent(phonetic, encoded) && clean;
        joined += joined.find('=') == std::string::npos ? "==" : "=";
        joined += encoded;
    }
    finish(clean, "encoding a person name", v, ideographic.size() + alphabetic.size() + phonetic.size(), ok);
    return joined;
}

void splitPersonName(std::string_view text, bool thai, std::string& ideographic, std::string& alphabetic,
                     std::string& phonetic) {
    ideographic.clear();
    alphabetic.clear();
    phonetic.clear();
    if (text.empty()) {
        return;
    }
    const std::size_t first = text.find('=');
    if (first == std::string_view::npos) {
        if (thai) {
            alphabetic.assign(text);
        } else if (holdsWideCharacter(text)) {
            ideographic.assign(text);
        } else if (i18n::containsHalfWidthKatakana(text)) {
            phonetic.assign(text);
        } else {
            alphabetic.assign(text);
        }
        return;
    }
    const std::string_view group = text.substr(0, first);
    (!thai && i18n::containsHalfWidthKatakana(group) ? phonetic : alphabetic).assign(group);
    const std::size_t second = text.find('=', first + 1);
    if (second == std::string_view::npos) {
        ideographic.assign(text.substr(first + 1));
        return;
    }
    ideographic.assign(text.substr(first + 1, second - first - 1));
    if (phonetic.empty()) {
        phonetic.assign(text.substr(second + 1));
    }
}
