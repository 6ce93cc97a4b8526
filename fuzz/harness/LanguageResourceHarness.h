#pragma once

// The checks a language resource file goes through (the window texts of an interface language,
// which translators hand over): a file that loads holds a text for each of its entry lines and
// nothing else, and its texts written back with their escapes load to the same texts; a file
// that does not load says why in the terms of its format.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/messages/LanguageResource.h"
#include "platform/os/TextLines.h"

namespace fuzzharness {

/// The text with the escapes the format reads: line feed, carriage return, tab and backslash.
inline std::string escapedLanguageText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

/// 0 when every check held, else the number of the one that failed.
inline int runLanguageResourceInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    LanguageResource::LoadError error;
    const auto resource = LanguageResource::parse("fuzz", text, &error);
    if (!resource)
        return error.code == EILSEQ || error.code == EBADMSG ? 0 : 1;
    // The entries by the file's own lines: the key before the first tab of each line kept.
    std::map<std::string, std::string> texts;
    bool found = true;
    platform::forEachLine(text, [&](std::string_view line) {
        if (line.empty() || line.front() == '#')
            return;
        const std::string key(line.substr(0, line.find('\t')));
        const std::string* value = resource->find(key);
        found = found && value != nullptr;
        if (value != nullptr)
            texts[key] = *value;
    });
    if (!found)
        return 2;
    if (texts.size() != resource->size())
        return 3;
    std::string written = "# written back\n";
    for (const auto& [key, value] : texts)
        written += key + "\t" + escapedLanguageText(value) + "\r\n";
    const auto again = LanguageResource::parse("fuzz", written, &error);
    if (!again || again->size() != texts.size())
        return 4;
    for (const auto& [key, value] : texts) {
        const std::string* back = again->find(key);
        if (back == nullptr || *back != value)
            return 5;
    }
    return 0;
}

} // namespace fuzzharness
