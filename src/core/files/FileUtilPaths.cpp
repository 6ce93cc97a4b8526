// Path texts of FileUtil: pure text work, nothing touches the file system.

#include <vector>

#include "core/files/FileUtil.h"
#include "core/text/TextUtil.h"
#include "platform/os/Files.h"
#include "platform/os/Utf8.h"

namespace FileUtil {
namespace {

constexpr char kSep = '/';

// Only the second byte is looked at, so "X:" counts as a drive whatever character comes first.
bool hasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':';
}

// The separators and the colon are reserved here too; replaceUnusable lets them through before it
// asks this function when a whole path is being made.
bool isReserved(char c) {
    switch (c) {
    case '\\':
    case '/':
    case ':':
    case ',':
    case ';':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return false;
    }
}

// Bytes from 0x80 up fail whether char is signed or not: they are negative in one case and above
// 0x7F in the other.
bool isPrintableAscii(char c) {
    return c >= 0x20 && c < 0x7F;
}

// The leading part that canonicalising never removes: "//server/share/", "X:/", "X:", "/" or "".
std::string rootOf(const std::string& path) {
    // "//srv/share/a/b" gives "//srv/share/", so a ".." further on cannot leave the share.
    if (path.size() > 2 && path[0] == kSep && path[1] == kSep) {
        const size_t server = path.find(kSep, 2);
        const size_t share = server == std::string::npos ? server : path.find(kSep, server + 1);
        return share == std::string::npos ? path + (path.back() == kSep ? "" : "/")
                                          : path.substr(0, share + 1);
    }
    // "C:/a" gives "C:/", while "C:a", which is relative to the drive's current folder, gives just
    // "C:".
    if (hasDrive(path)) {
        return path.substr(0, path.size() > 2 && path[2] == kSep ? 3 : 2);
    }
    return path.substr(0, !path.empty() && path[0] == kSep ? 1 : 0);
}

// Resolves "." and ".." without asking the file system. ".." never climbs above a root; in a
// relative path a leading ".." stays.
std::string canonicalise(const std::string& path) {
    const std::string root = rootOf(path);
    std::vector<std::string> kept;
    for (const std::string& part : util::tokenize(path.substr(root.size()), "/\\")) {
        // Doubled separators yield empty parts, which vanish here together with ".".
        if (part.empty() || part == ".") {
            continue;
        }
        // A ".." cancels the last kept name. With nothing left to cancel it is dropped below a
        // root but kept in a relative path: "C:/a/../../b" gives "C:/b", "a/../../b" gives "../b".
        if (part != "..") {
            kept.push_back(part);
        } else if (!kept.empty() && kept.back() != "..") {
            kept.pop_back();
        } else if (root.empty()) {
            kept.push_back(part);
        }
    }
    std::string out = root;
    for (size_t i = 0; i < kept.size(); ++i) {
        out += (i > 0 ? "/" : "") + kept[i];
    }
    // A trailing separator survives only behind a kept part; a root brings its own, which would
    // otherwise be doubled.
    if (!kept.empty() && platform::isSeparator(path.back())) {
        out += kSep;
    }
    return out;
}

// Replaces each byte that cannot stand in a name; whole UTF-8 characters are kept. keepSeparators
// keeps "\" and "/" (written as "/") and a drive colon.
std::string replaceUnusable(const std::string& text, char replacement, bool keepSeparators) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Multibyte characters are tested first because their bytes would fail the ASCII test
        // below; a stray byte that starts no such character falls through and is replaced.
        if (platform::isUtf8Multibyte(text, i)) {
            const size_t len = platform::utf8CharLength(text, i);
            out.append(text, i, len);
            i += len;
            continue;
        }
        if (keepSeparators && platform::isSeparator(c)) {
            // Only a colon at index 1 can belong to a drive: with "_" as replacement "C:/x:y"
            // becomes "C:/x_y".
            out += kSep;
        } else if (keepSeparators && c == ':' && i == 1) {
            out += c;
        } else {
            out += (!isPrintableAscii(c) || isReserved(c)) ? replacement : c;
        }
        ++i;
    }
    return out;
}

// A part made only of dots names the folder itself or its parent: it becomes replacement
// characters of the same length.
std::string defuseDotParts(const std::string& path, char replacement) {
    std::string out;
    const std::vector<std::string> parts = util::tokenize(path, "/\\");
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // Just these two count, so "..." stays. With "_" as replacement "a/../b" becomes "a/__/b".
        const bool dotsOnly = (part == "." || part == "..");
        out += (i > 0 ? "/" : "") + (dotsOnly ? std::string(part.size(), replacement) : part);
    }
    return out;
}

} // namespace

std::string addBackslash(const std::string& path) {
    // A separator added to an empty path would turn it into the root folder.
    if (path.empty()) {
        return path;
    }
    std::string out = platform::nativePath(path);
    if (out.back() != kSep) {
        out += kSep;
    }
    return out;
}

std::string getFolder(const std::string& path) {
    const std::string native = platform::nativePath(path);
    const std::string drive = hasDrive(native) ? native.substr(0, 2) : "";
    const size_t slash = native.find_last_of(kSep);
    // The second test keeps the length computed below from wrapping when the only slash lies
    // inside the two drive characters. "C:x.txt" has no slash and gives "C:".
    if (slash == std::string::npos || slash < drive.size()) {
        return drive;
    }
    const std::string folder = native.substr(drive.size(), slash + 1 - drive.size());
    // The limit is applied to the folder part without its drive.
    return folder.size() >= platform::kMaxPath ? std::string() : drive + folder;
}

std::string getExtension(const std::string& path) {
    size_t start = path.size();
    while (start > 0 && !platform::isSeparator(path[start - 1])) {
        --start;
    }
    // A full stop before start belongs to a folder name: "a.b/c" has no extension, "x.tar.gz" has
    // ".gz".
    const size_t dot = path.find_last_of('.');
    return (dot == std::string::npos || dot < start) ? std::string() : path.substr(dot);
}

std::string resolvePath(const std::string& base, const std::string& path) {
    const std::string nativeBase = platform::nativePath(base);
    const std::string native = platform::nativePath(path);
    if (nativeBase.size() >= platform::kMaxPath) {
        return {};
    }
    // Absolute paths are returned as they are, with "." and ".." unresolved and no length check;
    // only the relative case at the end is canonicalised.
    if (native.size() > 1 && native[0] == kSep) {
        if (native.size() > 2 && native[1] == kSep) {
            return native; // a UNC path
        }
        return (hasDrive(nativeBase) ? nativeBase.substr(0, 2) : "") + native;
    }
    if (native.size() > 2 && native[1] == ':') {
        return native;
    }
    const size_t slash = nativeBase.find_last_of(kSep);
    // The base is a file, so its last part is cut off: base "C:/data/index" with "../img/1" is
    // joined to "C:/data/../img/1" and resolves to "C:/img/1". A base ending in a separator is
    // used whole.
    const std::string folder = slash == std::string::npos ? "" : nativeBase.substr(0, slash + 1);
    std::string resolved = canonicalise(folder + native);
    return resolved.size() >= platform::kMaxPath ? std::string() : resolved;
}

std::string toValidPath(const std::string& text, char replacement) {
    // Trimming comes first so that a final ".." followed by blanks is still recognised as a dot
    // part.
    return defuseDotParts(replaceUnusable(util::trimRight(text), replacement, true), replacement);
}

std::string toValidFileName(const std::string& text, char replacement) {
    const std::string name = replaceUnusable(util::trimRight(text), replacement, false);
    return (name == "." || name == "..") ? std::string(name.size(), replacement) : name;
}

std::string quotePath(const std::string& text) {
    // Only the outer characters are compared; quotes inside the text are neither looked for nor
    // escaped.
    const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
    if (text.size() >= 3 && text.find(' ') != std::string::npos && !quoted) {
        return '"' + text + '"';
    }
    return text;
}

} // namespace FileUtil
