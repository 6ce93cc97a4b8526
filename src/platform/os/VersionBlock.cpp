#include "platform/os/VersionBlock.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace platform {
namespace {

constexpr size_t kMaxBlock = 4096;

// The marker is kept scrambled so that the reader's own code never holds it: a scan of a binary
// that contains this reader must find only the real block.
std::string marker() {
    static const unsigned char kScrambled[] = {0x1e, 0x0c, 0x03, 0x10, 0x07, 0x1c, 0x1b, 0x13, 0x1a};
    std::string out;
    for (unsigned char c : kScrambled) {
        out += static_cast<char>(c ^ 0x55);
    }
    out += '\0';
    return out; // "KYVERINFO" and its zero byte
}

bool isKey(const std::string& key) {
    return key == "FileDescription" || key == "ProductVersion" || key == "LegalCopyright";
}

// Parses the texts after a marker; nothing unless they form a complete block.
std::optional<std::map<std::string, std::string>> parseAt(const std::string& bytes, size_t pos) {
    std::map<std::string, std::string> values;
    const size_t limit = std::min(bytes.size(), pos + kMaxBlock);
    while (pos < limit) {
        const size_t end = bytes.find('\0', pos);
        if (end == std::string::npos || end >= limit) {
            return std::nullopt;
        }
        const std::string entry = bytes.substr(pos, end - pos);
        if (entry.empty()) {
            return values.empty() ? std::nullopt : std::optional(values);
        }
        const size_t eq = entry.find('=');
        if (eq == std::string::npos || !isKey(entry.substr(0, eq))) {
            return std::nullopt;
        }
        values[entry.substr(0, eq)] = entry.substr(eq + 1);
        pos = end + 1;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::map<std::string, std::string>> readVersionBlock(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string mark = marker();
    for (size_t pos = bytes.find(mark); pos != std::string::npos; pos = bytes.find(mark, pos + 1)) {
        if (auto values = parseAt(bytes, pos + mark.size())) {
            return values;
        }
    }
    return std::nullopt;
}

std::string makeVersionBlock(const std::map<std::string, std::string>& values) {
    std::string block = marker();
    for (const auto& [key, value] : values) {
        block += key + "=" + value;
        block += '\0';
    }
    block += '\0';
    return block;
}

} // namespace platform
