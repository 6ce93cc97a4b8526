#include "platform/desktop/Registry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string_view>
#include <utility>

#include "platform/os/FileLock.h"
#include "platform/os/RegularFile.h"
#include "platform/os/SafeFile.h"
#include "platform/os/TextLines.h"

namespace platform::registry {

namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00";
constexpr const char* kRoot = "HKEY_CLASSES_ROOT";

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/// One key: its name as first written, and its default value when it has one.
struct Key {
    std::string name;
    std::optional<Value> value;
};

/// The hive by lower-case key name.
using Hive = std::map<std::string, Key>;

std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

std::string hexBytes(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out += ',';
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::optional<Value> parseValue(const std::string& data) {
    if (data.size() >= 2 && data.front() == '"' && data.back() == '"') {
        // The text between the quotes with its escapes undone, and the terminating zero.
        std::string text;
        text.reserve(data.size() - 1);
        for (std::size_t i = 1; i + 1 < data.size(); ++i) {
            if (data[i] == '\\' && i + 2 < data.size())
                ++i;
            text += data[i];
        }
        text += '\0';
        return Value{REG_SZ, std::move(text)};
    }
    // hex(N):aa,bb,... keeps any type and bytes as they are.
    const std::size_t open = data.find("hex(");
    const std::size_t colon = data.find("):");
    if (open != 0 || colon == std::string::npos)
        return std::nullopt;
    Value value{static_cast<unsigned>(std::strtoul(data.c_str() + 4, nullptr, 16)), {}};
    std::istringstream bytes(data.substr(colon + 2));
    for (std::string piece; std::getline(bytes, piece, ',');)
        if (!piece.empty())
            value.bytes += static_cast<char>(std::strtoul(piece.c_str(), nullptr, 16));
    return value;
}

/// The largest hive file read; a hive of the client's few dozen keys takes a few kilobytes.
constexpr std::uint64_t kMaxHiveBytes = 64u << 20;

/// The keys of the hive's file; empty when there is none or it cannot be read as a regular file.
Hive parseHive(const std::string& path) {
    Hive hive;
    std::string text;
    try {
        text = loadRegularFile(path, kMaxHiveBytes);
    } catch (const FileError&) {
        return hive;
    }
    const std::string prefix = std::string("[") + kRoot + "\\";
    Key* current = nullptr;
    forEachLine(text, [&](std::string_view line) {
        if (line.size() > prefix.size() && line.substr(0, prefix.size()) == prefix && line.back() == ']') {
            const std::string name(line.substr(prefix.size(), line.size() - prefix.size() - 1));
            Key& key = hive[lower(name)];
            if (key.name.empty())
                key.name = name;
            current = &key;
        } else if (current != nullptr && line.substr(0, 2) == "@=") {
            current->value = parseValue(std::string(line.substr(2)));
        }
    });
    return hive;
}

/// What tells one version of the hive's file from another: every change writes a new file and
/// renames it over the old one, so the file's identity changes with its contents.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};

    bool operator==(const FileStamp& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::optional<FileStamp> stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

/// The hive as last read, with the stamp of the file it came from: a start-up asks the hive
/// dozens of times, and reads the file once while nobody changes it.
struct CachedHive {
    std::mutex lock;
    std::string path;
    std::optional<FileStamp> stamp;
    Hive hive;
};

CachedHive& cachedHive() {
    static CachedHive cache;
    return cache;
}

/// This thread's read scopes: how many are open, and the hive file the cache was found current
/// for within them ("" while not yet).
struct ReadScopes {
    int depth = 0;
    std::string checkedPath;
};

ReadScopes& readScopes() {
    thread_local ReadScopes scopes;
    return scopes;
}

/// The result of read on the hive of the file, which it sees in place, not copied (a start-up
/// asks the hive dozens of times). Called under the hive's file lock, so that the file does not
/// change between the stamp and the read.
template <typename Read> auto readHive(const std::string& path, Read read) {
    const std::optional<FileStamp> stamp = stampOf(path);
    CachedHive& cache = cachedHive();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (!stamp || cache.path != path || cache.stamp != stamp) {
        cache.hive = parseHive(path);
        cache.path = path;
        cache.stamp = stamp;
    }
    return read(static_cast<const Hive&>(cache.hive));
}

/// The result of read on the hive of the file, none when there is no file. While the file is
/// the one the cache came from, the cache answers without the hive's file lock: a change
/// renames a new file over the old one, so the file of a matching stamp is whole and current.
/// Otherwise the file is read anew under the lock.
template <typename Read>
auto readInForce(const std::string& path, Read read)
    -> std::optional<decltype(read(std::declval<const Hive&>()))> {
    ReadScopes& scopes = readScopes();
    if (scopes.depth > 0 && scopes.checkedPath == path) {
        CachedHive& cache = cachedHive();
        std::lock_guard<std::mutex> guard(cache.lock);
        if (cache.path == path && cache.stamp)
            return read(static_cast<const Hive&>(cache.hive));
    }
    const std::optional<FileStamp> stamp = stampOf(path);
    if (!stamp)
        return std::nullopt;
    if (scopes.depth > 0)
        scopes.checkedPath = path;
    {
        CachedHive& cache = cachedHive();
        std::lock_guard<std::mutex> guard(cache.lock);
        if (cache.path == path && cache.stamp == stamp)
            return read(static_cast<const Hive&>(cache.hive));
    }
    FileLock lock(path + ".lock");
    return readHive(path, read);
}

void writeHive(const std::string& path, const Hive& hive) {
    std::string text = std::string(kHeader) + "\r\n";
    for (const auto& [folded, key] : hive) {
        text += "\r\n[" + std::string(kRoot) + "\\" + key.name + "]\r\n";
        if (!key.value)
            continue;
        const Value& value = *key.value;
        const bool plainText = value.type == REG_SZ && !value.bytes.empty() && value.bytes.back() == '\0' &&
                               value.bytes.find('\0') == value.bytes.size() - 1 &&
                               value.bytes.find_first_of("\r\n") == std::string::npos;
        if (plainText)
            text += "@=\"" + escape(value.bytes.substr(0, value.bytes.size() - 1)) + "\"\r\n";
        else
            text += "@=hex(" + std::to_string(value.type) + "):" + hexBytes(value.bytes) + "\r\n";
    }
    saveFile(path, text, 0600);
}

/// Runs a change of the hive under its lock; false when the hive cannot be written.
template <typename Change> bool change(Change apply) {
    readScopes().checkedPath.clear(); // the next read looks at the file this writes
    try {
        const std::string path = ClassesRoot::hivePath();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        FileLock lock(path + ".lock");
        Hive hive = readHive(path, [](const Hive& cached) { return cached; });
        if (!apply(hive))
            return false;
        writeHive(path, hive);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

std::string ClassesRoot::hivePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config != nullptr && *config != '\0') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home != nullptr ? home : "") + "/.config";
    }
    return folder + "/kyplat/registry/HKCR.reg";
}

bool ClassesRoot::setDefault(const std::string& key, const std::string& text) {
    return change([&](Hive& hive) {
        // The keys above it come into being as RegCreateKeyEx makes them.
        for (std::size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1)) {
            Key& parent = hive[lower(key.substr(0, at))];
            if (parent.name.empty())
                parent.name = key.substr(0, at);
        }
        Key& entry = hive[lower(key)];
        if (entry.name.empty())
            entry.name = key;
        entry.value = Value{REG_SZ, text + '\0'};
        return true;
    });
}

std::optional<Value> ClassesRoot::queryDefault(const std::string& key) {
    try {
        return readInForce(hivePath(),
                           [&](const Hive& hive) -> std::optional<Value> {
                               const auto found = hive.find(lower(key));
                               return found != hive.end() ? found->second.value : std::nullopt;
                           })
            .value_or(std::nullopt);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool ClassesRoot::deleteDefault(const std::string& key) {
    return change([&](Hive& hive) {
        const auto found = hive.find(lower(key));
        if (found == hive.end() || !found->second.value)
            return false;
        found->second.value.reset();
        return true;
    });
}

bool ClassesRoot::keyExists(const std::string& key) {
    try {
        return readInForce(hivePath(), [&](const Hive& hive) { return hive.count(lower(key)) != 0; })
            .value_or(false);
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> ClassesRoot::keyNames() {
    std::vector<std::string> names;
    try {
        readInForce(hivePath(), [&](const Hive& hive) {
            for (const auto& [folded, key] : hive)
                names.push_back(key.name);
            return true;
        });
    } catch (const std::exception&) {
        names.clear();
    }
    return names;
}

ReadScope::ReadScope() {
    ++readScopes().depth;
}

ReadScope::~ReadScope() {
    ReadScopes& scopes = readScopes();
    if (--scopes.depth == 0)
        scopes.checkedPath.clear();
}

} // namespace platform::registry
