/*
 * Reads a signed list of files and tells whether given bytes are the ones the list names. The load
 * method checks the signature over the whole text before any line is parsed, then fills a table
 * keyed by normalised name. After that, find looks up an entry and matches compares size and
 * digest. Names are brought to forward slashes both when stored and when looked up, so either
 * spelling finds the same entry.
 */
#include "appbase/UpdateManifest.h"

#include "core/text/TextUtil.h"
#include "platform/crypto/Sha256.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace {

constexpr const char* kHeader = "KyClient manifest 1";

// The digit check refuses an empty text, signs and blanks. from_chars then reports a number too
// large for 64 bits.
bool readNumber(const std::string& text, std::uint64_t& value) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Only lower case is accepted, because matches compares the digest as plain text.
bool isHexDigest(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

/// Cuts the next blank-separated word off the front of rest.
std::string nextWord(std::string& rest) {
    // Without a blank the whole text is the word and rest becomes empty. Two blanks in a row give
    // an empty word, which the checks in parse refuse for digest, size and version.
    const auto blank = rest.find(' ');
    std::string word = rest.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
    return word;
}

} // namespace

bool UpdateManifest::load(const std::string& text, const std::string& signature,
                          const platform::Ed25519PublicKey& key, std::string& error) {
    // Cleared before the check, so a bad signature leaves serial 0 and no entries from an earlier
    // list.
    m_serial = 0;
    m_entries.clear();
    if (!platform::verifyEd25519(key, text, signature)) {
        error = "the signature of the file list does not verify";
        return false;
    }
    return parse(text, error);
}

// The first non-empty line must be the header; one serial line and any number of file lines follow
// in any order. A file line holds the word "file", digest, size, version and name. One bad line
// refuses the list.
bool UpdateManifest::parse(const std::string& text, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    bool header = false;
    bool serial = false;
    while (std::getline(lines, line)) {
        // getline stops at the line feed, so a list with Windows line ends still has a carriage
        // return here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (!header) {
            header = line == kHeader;
            if (!header)
                break;
            continue;
        }
        std::string rest = line;
        const std::string kind = nextWord(rest);
        // A second serial line, or one without a valid number, fails this test and is then refused
        // below because its kind is not "file".
        if (kind == "serial" && !serial && readNumber(rest, m_serial)) {
            serial = true;
            continue;
        }
        Entry entry;
        entry.sha256 = nextWord(rest);
        const std::string size = nextWord(rest);
        entry.version = nextWord(rest);
        // The name is all that is left of the line, so it may contain blanks. It is normalised
        // before the duplicate check, which makes "a\b" and "a/b" the same file.
        const std::string name = normalName(rest);
        if (kind != "file" || !isHexDigest(entry.sha256) || !readNumber(size, entry.size) ||
            entry.version.empty() || !isSafeName(name) || m_entries.count(name)) {
            error = "bad line in the file list: " + line;
            return false;
        }
        m_entries[name] = entry;
    }
    if (!header || !serial) {
        error = "the file list has no header or no serial number";
        return false;
    }
    return true;
}

// The pointer leads into the table and is no longer valid once load has cleared it. Null means
// that the list does not name the file.
const UpdateManifest::Entry* UpdateManifest::find(const std::string& name) const {
    const auto it = m_entries.find(normalName(name));
    return it == m_entries.end() ? nullptr : &it->second;
}

// Comparing the size first spares the hashing of bytes that cannot match. A digest that could not
// be computed counts as no match.
bool UpdateManifest::matches(const Entry& entry, const unsigned char* bytes, std::size_t size) {
    if (size != entry.size)
        return false;
    const auto digest = platform::sha256(bytes, size);
    return digest && platform::toHexText(*digest) == entry.sha256;
}

std::string UpdateManifest::normalName(const std::string& name) {
    std::string normal = name;
    std::replace(normal.begin(), normal.end(), '\\', '/');
    return normal;
}

// Accepts only relative names that stay below the folder they are joined to: "bin/a.dll" passes,
// while "/a", "C:/a" and "bin/../a" do not. Backslashes are turned first, so "..\a" is refused as
// well.
bool UpdateManifest::isSafeName(const std::string& name) {
    const std::string normal = normalName(name);
    if (normal.empty() || normal.front() == '/' || normal.find(':') != std::string::npos ||
        normal.find('\0') != std::string::npos)
        return false;
    std::vector<std::string> parts;
    util::split(parts, normal, "/");
    return std::none_of(parts.begin(), parts.end(),
                        [](const std::string& part) { return part.empty() || part == "." || part == ".."; });
}
