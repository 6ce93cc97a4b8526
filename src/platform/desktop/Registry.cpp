#include "platform/desktop/Registry.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>

#include "platform/desktop/internal/HiveText.h"
#include "platform/os/FileLock.h"
#include "platform/os/RegularFile.h"
#include "platform/os/SafeFile.h"

namespace platform::registry {

namespace {

/// The largest hive file read; a hive of the client's few dozen keys takes a few kilobytes.
constexpr std::uint64_t kMaxHiveBytes = 64u << 20;

/// The keys of the hive's file; empty when there is none or it cannot be read as a regular file.
Hive parseHive(const std::string& path) {
    std::string text;
    try {
        text = loadRegularFile(path, kMaxHiveBytes);
    } catch (const FileError&) {
        return {};
    }
    return parseHiveText(text);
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
    saveFile(path, hiveText(hive), 0600);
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
            HiveKey& parent = hive[foldedKeyName(key.substr(0, at))];
            if (parent.name.empty())
                parent.name = key.substr(0, at);
        }
        HiveKey& entry = hive[foldedKeyName(key)];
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
                               const auto found = hive.find(foldedKeyName(key));
                               return found != hive.end() ? found->second.value : std::nullopt;
                           })
            .value_or(std::nullopt);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool ClassesRoot::deleteDefault(const std::string& key) {
    return change([&](Hive& hive) {
        const auto found = hive.find(foldedKeyName(key));
        if (found == hive.end() || !found->second.value)
            return false;
        found->second.value.reset();
        return true;
    });
}

bool ClassesRoot::keyExists(const std::string& key) {
    try {
        return readInForce(hivePath(), [&](const Hive& hive) { return hive.count(foldedKeyName(key)) != 0; })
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
