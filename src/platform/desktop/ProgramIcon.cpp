#include "platform/desktop/ProgramIcon.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

#include "platform/os/Files.h"
#include "platform/os/RegularFile.h"
#include "platform/os/SafeFile.h"

namespace platform::desktop {

namespace {

namespace fs = std::filesystem;

// Bounds on what the desktop's folders hand us: a desktop entry is a few KiB, and a folder of
// thousands of entries is already a large installation.
constexpr std::uint64_t kMaxEntryBytes = 64 * 1024;
constexpr int kMaxEntriesPerFolder = 4096;
// The sizes the hicolor theme installs application icons at.
constexpr int kThemeSizes[] = {16, 20, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512};
constexpr const char* kPictureKinds[] = {".png", ".xpm"};

std::vector<std::string> dataFolders() {
    std::vector<std::string> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home != nullptr && *home == '/') {
        folders.emplace_back(home);
    } else if (const char* user = std::getenv("HOME"); user != nullptr && *user == '/') {
        folders.push_back(std::string(user) + "/.local/share");
    }
    const char* shared = std::getenv("XDG_DATA_DIRS");
    std::istringstream list(shared != nullptr && *shared != '\0' ? shared : "/usr/local/share:/usr/share");
    for (std::string folder; std::getline(list, folder, ':');) {
        if (!folder.empty() && folder.front() == '/') {
            folders.push_back(folder);
        }
    }
    return folders;
}

/// The program an Exec line starts: its first word, quotes taken off.
std::string execProgram(const std::string& exec) {
    const std::size_t start = exec.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return {};
    }
    if (exec[start] == '"') {
        const std::size_t end = exec.find('"', start + 1);
        return exec.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    }
    return exec.substr(start, exec.find_first_of(" \t", start) - start);
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameProgram(const std::string& exec, const std::string& program) {
    if (exec.empty() || baseName(exec) != baseName(program)) {
        return false;
    }
    if (exec.find('/') == std::string::npos || program.find('/') == std::string::npos) {
        return true;
    }
    std::error_code error;
    return fs::weakly_canonical(exec, error) == fs::weakly_canonical(program, error);
}

bool isRegularFile(const std::string& path) {
    return entryType(path) == EntryType::File;
}

void addThemeIcons(const std::string& name, int edge, const std::vector<std::string>& folders,
                   std::vector<std::string>& files) {
    std::vector<int> sizes(std::begin(kThemeSizes), std::end(kThemeSizes));
    // At least the edge, smallest first; then the smaller ones, largest first.
    std::stable_partition(sizes.begin(), sizes.end(), [edge](int size) { return size >= edge; });
    const auto smaller = std::find_if(sizes.begin(), sizes.end(), [edge](int size) { return size < edge; });
    std::reverse(smaller, sizes.end());
    const auto add = [&files](const std::string& path) {
        if (isRegularFile(path) && std::find(files.begin(), files.end(), path) == files.end()) {
            files.push_back(path);
        }
    };
    for (int size : sizes) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        for (const std::string& data : folders) {
            add(data + "/icons/hicolor/" + folder + "/apps/" + name + ".png");
        }
    }
    for (const std::string& data : folders) {
        add(data + "/icons/hicolor/scalable/apps/" + name + ".svg");
    }
    for (const std::string& data : folders) {
        for (const char* kind : kPictureKinds) {
            add(data + "/pixmaps/" + name + kind);
        }
    }
}

/// What a desktop entry says of the programs it starts.
struct DesktopEntry {
    std::vector<std::string> programs; ///< of Exec and TryExec
    std::string icon;
    bool usable = false; ///< an application that is not removed
};

DesktopEntry parseEntry(const std::string& text) {
    DesktopEntry entry;
    std::istringstream lines(text);
    bool inEntry = false;
    bool application = false;
    bool hidden = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inEntry || equals == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, equals);
        key.erase(key.find_last_not_of(" \t") + 1);
        std::string value = line.substr(equals + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        if (key == "Type") {
            application = value == "Application";
        } else if (key == "Exec" || key == "TryExec") {
            entry.programs.push_back(execProgram(value));
        } else if (key == "Icon") {
            entry.icon = value;
        } else if (key == "Hidden") {
            // A removed entry; one only kept out of the menus (NoDisplay) still names the icon.
            hidden = value == "true";
        }
    }
    entry.usable = application && !hidden;
    return entry;
}

std::string iconIfStarts(const DesktopEntry& entry, const std::string& program) {
    if (!entry.usable) {
        return {};
    }
    for (const std::string& started : entry.programs) {
        if (sameProgram(started, program)) {
            return entry.icon;
        }
    }
    return {};
}

/// The entries read so far, each kept while its file stays as it was: every tool of a menu
/// asks, and the folders hold hundreds of entries.
class EntryCache {
public:
    const DesktopEntry* find(const std::string& path) {
        FileStamp stamp;
        if (!fileStamp(path, stamp)) {
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_entries.find(path);
        if (it != m_entries.end() && it->second.first == stamp) {
            return &it->second.second;
        }
        std::string text;
        try {
            text = loadRegularFile(path, kMaxEntryBytes);
        } catch (const FileError&) {
            return nullptr;
        }
        auto& slot = m_entries[path];
        slot = {stamp, parseEntry(text)};
        return &slot.second;
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::pair<FileStamp, DesktopEntry>> m_entries;
};

EntryCache& entryCache() {
    static EntryCache cache;
    return cache;
}

/// The Icon of the first desktop entry that starts the program; empty when none does.
std::string entryIconOf(const std::string& program, const std::vector<std::string>& folders) {
    for (const std::string& data : folders) {
        std::error_code error;
        fs::directory_iterator entries(data + "/applications", error);
        std::vector<std::string> names;
        for (int seen = 0; !error && entries != fs::directory_iterator() && seen < kMaxEntriesPerFolder;
             entries.increment(error), ++seen) {
            const std::string path = entries->path().string();
            if (path.size() > 8 && path.compare(path.size() - 8, 8, ".desktop") == 0) {
                names.push_back(path);
            }
        }
        // Folders list in no order: the same entry wins on every start.
        std::sort(names.begin(), names.end());
        for (const std::string& path : names) {
            const DesktopEntry* entry = entryCache().find(path);
            std::string icon = entry != nullptr ? iconIfStarts(*entry, program) : std::string();
            if (!icon.empty()) {
                return icon;
            }
        }
    }
    return {};
}

} // namespace

std::string desktopEntryIcon(const std::string& entry, const std::string& program) {
    return iconIfStarts(parseEntry(entry), program);
}

std::vector<std::string> programIconFiles(const std::string& program, int edge) {
    std::vector<std::string> files;
    if (program.empty()) {
        return files;
    }
    const std::vector<std::string> folders = dataFolders();
    const std::string icon = entryIconOf(program, folders);
    if (icon.empty()) {
        return files;
    }
    if (icon.front() == '/') {
        if (isRegularFile(icon)) {
            files.push_back(icon);
        }
    } else if (icon.find('/') == std::string::npos && icon != "." && icon != "..") {
        // A theme name never names a folder of its own.
        addThemeIcons(icon, edge, folders, files);
    }
    return files;
}

} // namespace platform::desktop
