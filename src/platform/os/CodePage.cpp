#include "platform/os/CodePage.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <list>
#include <utility>

#include "platform/os/Cp932Table.h"
#include "platform/os/Utf8.h"
#include "platform/os/internal/IconvDescriptor.h"

namespace platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

bool isUtf8Name(const std::string& code) {
    std::string name;
    for (char c : code) {
        if (c != '-' && c != '_') {
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return name == "UTF8";
}

} // namespace

struct CodePageConverter::Impl {
    /// True when the source encoding is read through the code page 932 table. The table is
    /// fetched at the first text, so that a converter made only to ask whether the system knows
    /// an encoding builds none.
    bool byTable = false;
    // Null on a UTF-8 side: UTF-8 is checked by our own decoder, not by iconv.
    std::unique_ptr<internal::IconvDescriptor> decoder; // source encoding to UTF-8
    std::unique_ptr<internal::IconvDescriptor> encoder; // UTF-8 to target encoding
    bool valid = true;
    std::string between; // the UTF-8 text between decoder and encoder, kept for its capacity
    /// What a malformed run of internal text becomes on the way to the target: U+FFFD where the
    /// target holds it, else "?". Settled before encoding, so that bad bytes cost no refused
    /// conversion call each.
    std::string badInput;

    // Both write into out (emptied first), so that a caller converting many texts reuses one
    // buffer; false where the policy makes the conversion fail.
    bool decode(std::string_view text, std::string& out, Unconvertible policy);
    bool encode(std::string_view utf8, std::string& out, Unconvertible policy);
};

bool CodePageConverter::Impl::decode(std::string_view text, std::string& out, Unconvertible policy) {
    // What the table lacks goes to the system, which substitutes and reports.
    if (byTable) {
        if (const Cp932Table* table = Cp932Table::shared(); table != nullptr && table->decode(text, out)) {
            return true;
        }
    }
    out.clear();
    if (!decoder) {
        if (isValidUtf8(text)) {
            out.assign(text);
            return true;
        }
        if (policy == Unconvertible::Fail) {
            return false;
        }
        out = sanitizeUtf8(text);
        return true;
    }
    decoder->reset();
    out.reserve(text.size() * 3 / 2);
    for (int error; (error = decoder->run(text, out)) != 0;) {
        if (policy == Unconvertible::Fail) {
            return false;
        }
        // EILSEQ skips the one bad byte; EINVAL means the text ends inside a character.
        out += kReplacement;
        text.remove_prefix(error == EINVAL ? text.size() : 1);
    }
    return true;
}

bool CodePageConverter::Impl::encode(std::string_view utf8, std::string& out, Unconvertible policy) {
    out.clear();
    if (!encoder) {
        out.assign(utf8);
        return true;
    }
    encoder->reset();
    out.reserve(utf8.size());
    while (encoder->run(utf8, out) != 0) {
        // The input is well-formed UTF-8 here, so iconv stopped at a character the target
        // cannot hold: substitute it whole.
        if (policy == Unconvertible::Fail) {
            return false;
        }
        // Through the encoder, so that a stateful target switches back to ASCII first.
        std::string_view question = "?";
        encoder->run(question, out);
        utf8.remove_prefix(std::max<std::size_t>(1, utf8CharLength(utf8, 0)));
    }
    encoder->finish(out);
    return true;
}

CodePageConverter::CodePageConverter(const std::string& fromCode, const std::string& toCode, Lookup lookup)
    : m_impl(std::make_unique<Impl>()) {
    if (!isUtf8Name(fromCode)) {
        m_impl->decoder = std::make_unique<internal::IconvDescriptor>("UTF-8", fromCode);
        m_impl->valid = m_impl->decoder->valid();
        m_impl->byTable = m_impl->valid && lookup == Lookup::Table && Cp932Table::namesCp932(fromCode);
    }
    if (!isUtf8Name(toCode)) {
        m_impl->encoder = std::make_unique<internal::IconvDescriptor>(toCode, "UTF-8");
        m_impl->valid = m_impl->valid && m_impl->encoder->valid();
        if (m_impl->valid) {
            std::string probe;
            const bool holdsReplacement = m_impl->encode(kReplacement, probe, Unconvertible::Fail);
            m_impl->badInput = holdsReplacement ? std::string(kReplacement) : std::string("?");
        }
    }
}

CodePageConverter::~CodePageConverter() = default;

bool CodePageConverter::isValid() const {
    return m_impl->valid;
}

bool CodePageConverter::keepsAscii() {
    if (!m_impl->valid) {
        return false;
    }
    // A UTF-8 source is ASCII below 0x80 by definition.
    return !m_impl->decoder || m_impl->decoder->keepsAscii();
}

std::optional<std::string> CodePageConverter::convert(std::string_view text, Unconvertible policy) {
    std::string out;
    if (!convert(text, out, policy)) {
        return std::nullopt;
    }
    return out;
}

bool CodePageConverter::convert(std::string_view text, std::string& out, Unconvertible policy) {
    if (!m_impl->valid) {
        out.clear();
        return false;
    }
    if (!m_impl->encoder) {
        return m_impl->decode(text, out, policy); // into UTF-8 the decoded text is the result
    }
    if (!m_impl->decoder) {
        if (isValidUtf8(text)) {
            return m_impl->encode(text, out, policy); // well-formed UTF-8 goes to the encoder as it is
        }
        if (policy == Unconvertible::Fail) {
            out.clear();
            return false;
        }
        // Malformed runs become their substitute first: one pass, one conversion call.
        m_impl->between = sanitizeUtf8(text, m_impl->badInput);
        return m_impl->encode(m_impl->between, out, policy);
    }
    if (!m_impl->decode(text, m_impl->between, policy)) {
        out.clear();
        return false;
    }
    return m_impl->encode(m_impl->between, out, policy);
}

bool isAscii(std::string_view text) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        if ((word & kHighBits) != 0) {
            return false;
        }
    }
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0x80) != 0) {
            return false;
        }
    }
    return true;
}

namespace {

// A few converters per thread, most recently used first: opening iconv descriptors costs far
// more than converting a short text.
CodePageConverter& threadConverter(const std::string& fromCode, const std::string& toCode) {
    struct Entry {
        std::string from;
        std::string to;
        std::unique_ptr<CodePageConverter> converter;
    };
    constexpr std::size_t kKept = 8;
    thread_local std::list<Entry> cache;
    auto it = std::find_if(cache.begin(), cache.end(),
                           [&](const Entry& e) { return e.from == fromCode && e.to == toCode; });
    if (it == cache.end()) {
        cache.push_front(Entry{fromCode, toCode, std::make_unique<CodePageConverter>(fromCode, toCode)});
        if (cache.size() > kKept) {
            cache.pop_back();
        }
    } else if (it != cache.begin()) {
        cache.splice(cache.begin(), cache, it);
    }
    return *cache.front().converter;
}

} // namespace

std::optional<std::string> convertCodePage(std::string_view text, const std::string& fromCode,
                                           const std::string& toCode, Unconvertible policy) {
    return threadConverter(fromCode, toCode).convert(text, policy);
}

bool convertCodePage(std::string_view text, const std::string& fromCode, const std::string& toCode,
                     std::string& out, Unconvertible policy) {
    return threadConverter(fromCode, toCode).convert(text, out, policy);
}

bool isCodePageAvailable(const std::string& code) {
    return CodePageConverter(code, "UTF-8").isValid();
}

std::string codePageName(unsigned codePage) {
    switch (codePage) {
    case 65001:
        return "UTF-8";
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 20127:
        return "US-ASCII";
    case 50220:
        return "ISO-2022-JP";
    case 51932:
        return "EUC-JP";
    case 51949:
        return "EUC-KR";
    case 54936:
        return "GB18030";
    case 874:
    case 932:
    case 936:
    case 949:
    case 950:
        return "CP" + std::to_string(codePage);
    default:
        break;
    }
    if (codePage >= 1250 && codePage <= 1258) {
        return "CP" + std::to_string(codePage);
    }
    if ((codePage >= 28591 && codePage <= 28599) || codePage == 28603 || codePage == 28605) {
        return "ISO-8859-" + std::to_string(codePage - 28590);
    }
    return {};
}

} // namespace platform
