/*
 * Reads a language resource, a UTF-8 text with one key, a tab and an escaped text per line, into a
 * lookup table. load fetches the file and passes it to parse, which accepts it whole or not at
 * all: one bad line discards everything read so far. Failures return null and fill the caller's
 * LoadError if there is one.
 */
#include "core/messages/LanguageResource.h"

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "core/system/SystemHelpers.h"
#include "platform/os/RegularFile.h"
#include "platform/os/SafeFile.h"
#include "platform/os/TextLines.h"
#include "platform/os/Utf8.h"

namespace {

/// The largest resource file read: the shipped ones are a few kilobytes.
constexpr std::uint64_t kLanguageResourceMaxBytes = 16u << 20;

bool fail(LanguageResource::LoadError* error, int code, const std::string& detail = {}) {
    if (error != nullptr) {
        error->code = code;
        error->text = util::getErrorText(code);
        if (!detail.empty()) {
            error->text += " (" + detail + ")";
        }
    }
    return false;
}

// Undoes the escapes of a text; false for a backslash that starts no known escape.
bool unescape(std::string_view raw, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out += raw[i];
            continue;
        }
        // The character after the backslash is consumed here, so two backslashes followed by "n"
        // give a backslash and an "n", not a line break. A backslash at the end of the text is an
        // error.
        if (++i == raw.size()) {
            return false;
        }
        switch (raw[i]) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

std::unique_ptr<LanguageResource> LanguageResource::load(const std::string& path, LoadError* error) {
    // One read of a regular file, split in place: a start loads several of these.
    std::string text;
    try {
        text = platform::loadRegularFile(path, kLanguageResourceMaxBytes);
    } catch (const platform::FileError& e) {
        // An error without a code is reported as EIO, so that a failure never carries 0.
        fail(error, e.error().value() != 0 ? e.error().value() : EIO);
        return nullptr;
    }
    return parse(path, text, error);
}

std::unique_ptr<LanguageResource> LanguageResource::parse(const std::string& path, std::string_view text,
                                                          LoadError* error) {
    if (!platform::isValidUtf8(text)) {
        fail(error, EILSEQ, "not UTF-8");
        return nullptr;
    }
    std::unique_ptr<LanguageResource> resource(new LanguageResource(path));
    std::string value;
    int number = 0;
    const bool whole = platform::forEachLine(text, [&](std::string_view line) {
        // Blank and comment lines count too, so the number in the error message is the line's
        // position in the file.
        ++number;
        if (line.empty() || line.front() == '#') {
            return true;
        }
        const std::size_t tab = line.find('\t');
        // The first tab divides, so the text may hold further tabs, while an empty key is refused.
        // The key is stored without undoing escapes. emplace reports false for a key already
        // present, which makes a duplicate an error.
        return tab != std::string_view::npos && tab != 0 && unescape(line.substr(tab + 1), value) &&
               resource->m_texts.emplace(std::string(line.substr(0, tab)), value).second;
    });
    if (!whole) {
        fail(error, EBADMSG, "line " + std::to_string(number));
        return nullptr;
    }
    return resource;
}

const std::string* LanguageResource::find(const std::string& key) const {
    const auto it = m_texts.find(key);
    // The pointer leads into this resource's own table and must not outlive it; null means an
    // unknown key, unlike a key with an empty text.
    return it != m_texts.end() ? &it->second : nullptr;
}
