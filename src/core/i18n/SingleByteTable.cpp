#include "core/i18n/SingleByteTable.h"

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/os/CodePage.h"
#include "platform/os/Utf8.h"

namespace i18n {
namespace {

constexpr std::size_t kBasicPlane = 0x10000;
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD"; // U+FFFD

// Pages known to map every byte to at most one character, with no state and no lead bytes.
// Only these are probed: a multi-byte page can look single-byte one byte at a time.
bool namesSingleBytePage(std::string_view encoding) {
    std::string name;
    for (char c : encoding) {
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    static constexpr std::string_view kPrefixes[] = {"ISO-8859-", "ISO8859-", "TIS-620",     "TIS620",
                                                     "CP125",     "CP874",    "WINDOWS-125", "KOI8-"};
    for (std::string_view prefix : kPrefixes) {
        if (name.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// The character of a well-formed two- or three-byte UTF-8 sequence at p (p < end, *p >= 0x80),
// with its length; 0 for anything else (malformed, cut off, or outside the basic plane).
unsigned decodeUtf8(const unsigned char* p, const unsigned char* end, std::size_t& length) {
    const unsigned c = *p;
    if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
        length = 2;
        return ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    }
    if (c >= 0xE0 && c <= 0xEF && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        const unsigned code = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        const bool overlong = code < 0x800;
        const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
        length = 3;
        return overlong || surrogate ? 0 : code;
    }
    return 0;
}

} // namespace

bool SingleByteTable::build(const std::string& encoding) {
    platform::CodePageConverter converter(encoding, platform::kInternalCodePage);
    if (!converter.keepsAscii()) {
        return false;
    }
    std::string utf8;
    m_bytes = std::make_unique<unsigned char[]>(kBasicPlane);
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const char c = static_cast<char>(byte);
        if (!converter.convert(std::string_view(&c, 1), utf8, platform::Unconvertible::Fail)) {
            continue; // unassigned: left to the general conversion
        }
        std::size_t length = 0;
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
        const unsigned code = utf8.size() >= 2 ? decodeUtf8(p, p + utf8.size(), length) : 0;
        if (code == 0 || length != utf8.size()) {
            return false; // not one character of the basic plane: not a page this table holds
        }
        Entry& entry = m_upper[static_cast<std::size_t>(byte - 0x80)];
        std::memcpy(entry.bytes, utf8.data(), length);
        entry.length = static_cast<unsigned char>(length);
        // Where two bytes give one character, encoding keeps the first, as the system does.
        if (m_bytes[code] == 0) {
            m_bytes[code] = static_cast<unsigned char>(byte);
        }
    }
    return probeSubstitute(encoding);
}

bool SingleByteTable::probeSubstitute(const std::string& encoding) {
    platform::CodePageConverter encoder(platform::kInternalCodePage, encoding);
    std::string bytes;
    if (!encoder.convert(kReplacementCharacter, bytes, platform::Unconvertible::Fail)) {
        m_substitute = '?';
        return encoder.isValid();
    }
    if (bytes.size() != 1) {
        return false; // not a single-byte page after all
    }
    m_substitute = bytes.front();
    return true;
}

const SingleByteTable* SingleByteTable::find(std::string_view encoding) {
    // Values of one data set come in one code page: the last answer serves most calls.
    // Both point into the registry, which is never destroyed, so they need no destructor.
    thread_local const std::string* lastName = nullptr;
    thread_local const SingleByteTable* lastTable = nullptr;
    if (lastName != nullptr && *lastName == encoding) {
        return lastTable;
    }
    // Never destroyed: texts may still be converted by destructors that run at exit.
    static auto* const lock = new std::mutex;
    static auto* const tables = new std::map<std::string, std::unique_ptr<SingleByteTable>, std::less<>>;
    const SingleByteTable* table = nullptr;
    {
        std::lock_guard<std::mutex> guard(*lock);
        auto it = tables->find(encoding);
        if (it == tables->end()) {
            auto built = std::make_unique<SingleByteTable>();
            if (!namesSingleBytePage(encoding) || !built->build(std::string(encoding))) {
                built.reset();
            }
            it = tables->emplace(std::string(encoding), std::move(built)).first;
        }
        table = it->second.get();
        lastName = &it->first;
    }
    lastTable = table;
    return table;
}

bool SingleByteTable::decode(std::string_view bytes, std::string& out) const {
    out.resize(bytes.size() * 3);
    char* next = out.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            *next++ = c;
            continue;
        }
        const Entry& entry = m_upper[byte - 0x80u];
        if (entry.length == 0) {
            return false;
        }
        std::memcpy(next, entry.bytes, 3);
        next += entry.length;
    }
    out.resize(static_cast<std::size_t>(next - out.data()));
    return true;
}

SingleByteTable::Encoded SingleByteTable::encode(std::string_view utf8, std::string& out) const {
    out.resize(utf8.size()); // a character or a malformed run takes at least the one byte it gives
    char* next = out.data();
    const auto* const begin = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* p = begin;
    const auto* const end = p + utf8.size();
    bool substituted = false;
    while (p < end) {
        if (*p < 0x80) {
            *next++ = static_cast<char>(*p++);
            continue;
        }
        std::size_t length = 0;
        const unsigned code = decodeUtf8(p, end, length);
        if (code != 0 && m_bytes[code] != 0) [[likely]] {
            *next++ = static_cast<char>(m_bytes[code]);
            p += length;
            continue;
        }
        const std::size_t malformed =
            platform::utf8MalformedLength(utf8, static_cast<std::size_t>(p - begin));
        if (malformed == 0) {
            return Encoded::NotHeld;
        }
        *next++ = m_substitute;
        p += malformed;
        substituted = true;
    }
    out.resize(static_cast<std::size_t>(next - out.data()));
    return substituted ? Encoded::Substituted : Encoded::Clean;
}

} // namespace i18n
