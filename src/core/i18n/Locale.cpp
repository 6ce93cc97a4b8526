/*
 * Turns runtime locale names into code pages the system can convert, steps through text by whole
 * characters, and keeps the locales that conversions share. Locale::create parses the name and
 * probes the system, giving null on failure. _Manager replaces such a null with the default
 * locale, and _ExManager points either at a shared locale or at one it owns.
 */
#include "core/i18n/Locale.h"

#include <charconv>

#include "platform/os/CodePage.h"
#include "platform/os/Utf8.h"

namespace i18n {
namespace {

constexpr unsigned kUtf8CodePage = 65001;
constexpr unsigned kJapaneseCodePage = 932;
// The system's ANSI code page: text in memory is UTF-8, so the default is UTF-8 as well.
constexpr unsigned kSystemCodePage = kUtf8CodePage;

// Only the part after the last dot counts, in any case, so "x.UTF-8" matches while "utf8" without
// a dot does not.
bool endsWithUtf8(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    std::string suffix(name.substr(dot + 1));
    for (char& c : suffix) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return suffix == "utf8" || suffix == "utf-8";
}

// The code page a runtime locale name asks for; 0 when it asks for none.
unsigned codePageOfName(std::string_view name) {
    if (name.empty()) {
        return kSystemCodePage;
    }
    if (endsWithUtf8(name)) {
        return kUtf8CodePage;
    }
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) {
        return 0;
    }
    unsigned codePage = 0;
    const char* first = name.data() + dot + 1;
    const char* last = name.data() + name.size();
    // The whole suffix has to be a number that fits: "Japanese_Japan.932" gives 932, while ".932x"
    // stops before the end and gives 0, as does an overflow.
    const auto [end, ec] = std::from_chars(first, last, codePage);
    return ec == std::errc() && end == last ? codePage : 0;
}

bool isJapaneseLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

} // namespace

Locale::Locale(unsigned codePage, std::string encoding)
    : m_codePage(codePage), m_encoding(std::move(encoding)) {}

std::unique_ptr<Locale> Locale::create(const std::string& name) {
    const unsigned codePage = codePageOfName(name);
    // A code page of 0 leaves the encoding empty, so a name without a code page and one the system
    // cannot convert both end in the null below.
    const std::string encoding = codePage != 0 ? platform::codePageName(codePage) : std::string();
    if (encoding.empty() || !platform::isCodePageAvailable(encoding)) {
        return nullptr;
    }
    return std::unique_ptr<Locale>(new Locale(codePage, encoding));
}

std::size_t Locale::charLength(std::string_view text, std::size_t pos) const {
    if (pos >= text.size()) {
        return 0;
    }
    if (m_codePage == kUtf8CodePage) {
        return platform::utf8CharLength(text, pos);
    }
    if (m_codePage == kJapaneseCodePage && isJapaneseLeadByte(static_cast<unsigned char>(text[pos])) &&
        pos + 1 < text.size()) {
        return 2;
    }
    return 1;
}

// Steps by charLength, so from has to lie on a character boundary itself. In code page 932 the
// bytes 83 5C 5C hold a two-byte character and a backslash: searching for 5C gives 2, not 1.
std::size_t Locale::find(std::string_view text, std::string_view needle, std::size_t from) const {
    if (needle.empty()) {
        return from <= text.size() ? from : std::string_view::npos;
    }
    for (std::size_t pos = from; pos < text.size(); pos += charLength(text, pos)) {
        if (text.compare(pos, needle.size(), needle) == 0) {
            return pos;
        }
    }
    return std::string_view::npos;
}

_Manager::_Manager() : m_default(Locale::create("")), m_utf8(Locale::create(".utf8")) {
    // The accessors dereference m_default unchecked and the other locales fall back to it, so it
    // must be set before the constructor ends.
    if (!m_default) {
        // UTF-8 needs no conversion tables, so the default always exists.
        m_default.reset(new Locale(kSystemCodePage, platform::kInternalCodePage));
    }
}

const Locale& _Manager::made(OnFirstUse& locale) const {
    // Threads that ask at the same time wait for one creation. A null result counts as done, so a
    // locale the system lacks is not probed again and the default is returned from then on.
    std::call_once(locale.once, [&locale] { locale.locale = Locale::create(locale.name); });
    return locale.locale ? *locale.locale : *m_default;
}

_Manager::~_Manager() = default;

// Names are compared exactly, and asking for a name creates its locale if needed. A known name
// whose locale could not be made gives the default, not null.
const Locale* _Manager::shared(const std::string& name) const {
    if (name == ".utf8") {
        return &utf8();
    }
    if (name == "Japanese_Japan.932") {
        return &japanese();
    }
    if (name == "Thai_Thailand.874") {
        return &thai();
    }
    return nullptr;
}

const _Manager& locales() {
    static const _Manager manager;
    return manager;
}

// Calling locales() here makes the shared manager complete before this object, so a static
// _ExManager is destroyed before the locales it points to.
_ExManager::_ExManager() : m_locale(&locales().defaultLocale()) {}

_ExManager::~_ExManager() = default;

// Destroys the previous own locale first, so references obtained from locale() may dangle after
// this call. m_locale is pointed at the default straight away and stays there if the name is empty
// or cannot be made.
void _ExManager::set(const std::string& name) {
    m_own.reset();
    m_ownName.clear();
    m_locale = &locales().defaultLocale();
    if (name.empty()) {
        return;
    }
    if (const Locale* shared = locales().shared(name)) {
        m_locale = shared;
        return;
    }
    m_own = Locale::create(name);
    if (m_own) {
        m_ownName = name;
        m_locale = m_own.get();
    }
}

} // namespace i18n
