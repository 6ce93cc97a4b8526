// Folders and files of FileUtil. These answer with a boolean and leave whatever was done before
// a failure in place.

#include "core/files/FileUtil.h"

#include <vector>

#include "core/text/TextUtil.h"
#include "platform/os/Files.h"

namespace {

// Deeper trees than this are taken for a loop (a link to a parent, or a copy into itself).
constexpr int kMaxDepth = 100;

std::string joinPath(const std::string& folder, const std::string& name) {
    return FileUtil::addBackslash(folder) + name;
}

std::error_code removeWithAttributes(const std::string& path) {
    platform::clearReadOnly(path); // a failure shows in the deletion that follows
    return platform::removeFile(path);
}

bool copyTree(const std::string& source, const std::string& destination, int depth) {
    FileUtil::createFolder(destination);
    std::vector<platform::FolderEntry> entries;
    if (std::error_code ec = platform::listFolder(source, "*", entries)) {
        // Nothing to copy from a missing source; an unreadable one is a failure.
        return ec == std::errc::no_such_file_or_directory;
    }
    for (const auto& entry : entries) {
        const std::string from = joinPath(source, entry.name);
        const std::string to = joinPath(destination, entry.name);
        if (entry.type == platform::EntryType::Folder) {
            if (depth >= kMaxDepth || !copyTree(from, to, depth + 1)) {
                return false;
            }
        } else if (entry.type == platform::EntryType::File) {
            if (platform::copyFile(from, to, true)) {
                return false;
            }
        }
        // Devices, pipes, sockets and dangling links hold no data to copy.
    }
    return true;
}

bool deleteTree(const std::string& folder, int depth) {
    platform::clearReadOnly(folder); // entries of a folder without write permission cannot go
    std::vector<platform::FolderEntry> entries;
    platform::listFolder(folder, "*", entries); // an unreadable folder fails at its removal below
    for (const auto& entry : entries) {
        const std::string path = joinPath(folder, entry.name);
        const bool isFolder = entry.type == platform::EntryType::Folder && !entry.isLink;
        const bool ok =
            isFolder ? depth < kMaxDepth && deleteTree(path, depth + 1) : !removeWithAttributes(path);
        if (!ok) {
            return false;
        }
    }
    return !platform::removeFolder(folder);
}

// The part of a path createFolder never creates and where its walk starts: the server and
// share of a UNC path, a drive, the root of an absolute path, or "." for a relative path.
struct FolderWalk {
    std::string current;
    size_t firstPart = 0;
};

FolderWalk startOfWalk(const std::string& path, const std::vector<std::string>& parts) {
    if (path.size() >= 3 && path[0] == '/' && path[1] == '/') {
        return {parts.size() > 3 ? "//" + parts[2] + "/" + parts[3] : path, 4};
    }
    if (parts[0].size() == 2 && parts[0][1] == ':') {
        return {parts[0], 1};
    }
    return parts[0].empty() ? FolderWalk{"", 1} : FolderWalk{".", 0};
}

} // namespace

namespace util {

bool fileExists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    const std::string folder = FileUtil::getFolder(path);
    const std::string name = path.substr(platform::nativePath(path).find_last_of('/') + 1);
    if (!platform::hasWildcard(name)) {
        return platform::entryExists(path);
    }
    std::vector<platform::FolderEntry> entries;
    return !platform::listFolder(folder.empty() ? "." : folder, name, entries) && !entries.empty();
}

} // namespace util

namespace FileUtil {

bool createFolder(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    const std::string native = addBackslash(path);
    if (platform::entryType(native) == platform::EntryType::Folder) {
        return true; // the usual case: one look instead of one for each folder on the way
    }
    const std::vector<std::string> parts = util::tokenize(native, "/");
    FolderWalk walk = startOfWalk(native, parts);
    for (size_t i = walk.firstPart; i < parts.size(); ++i) {
        if (parts[i].empty()) {
            continue;
        }
        walk.current += "/" + parts[i];
        std::error_code ec;
        const platform::EntryType type = platform::entryType(walk.current, &ec);
        if (type == platform::EntryType::Folder) {
            continue;
        }
        if (type != platform::EntryType::Missing || ec != std::errc::no_such_file_or_directory) {
            return false; // a file in the way, or a part that cannot be examined
        }
        ec = platform::makeFolder(walk.current, platform::kPrivateFolderMode);
        if (ec && platform::entryType(walk.current) != platform::EntryType::Folder) {
            return false; // not made, and nobody else made it meanwhile
        }
    }
    return true;
}

bool copyFolder(const char* source, const char* destination) {
    if (source == nullptr || destination == nullptr) {
        return false;
    }
    return copyTree(source, addBackslash(destination), 0);
}

bool deleteFolder(const char* folder) {
    if (folder == nullptr || *folder == '\0') {
        return false;
    }
    // A link to a folder goes by itself: what it names is not part of this tree.
    return platform::isSymbolicLink(folder) ? !platform::removeFile(folder) : deleteTree(folder, 0);
}

bool deleteFiles(const std::string& folder, const std::string& mask) {
    std::vector<platform::FolderEntry> entries;
    platform::listFolder(folder, mask, entries); // nothing listed: nothing to delete
    std::vector<std::string> folders;
    for (const auto& entry : entries) {
        const std::string path = joinPath(folder, entry.name);
        if (entry.type == platform::EntryType::Folder && !entry.isLink) {
            folders.push_back(path);
        } else if (removeWithAttributes(path)) {
            return false;
        }
    }
    for (const auto& path : folders) {
        if (!deleteFolder(path.c_str())) {
            return false;
        }
    }
    return true;
}

bool removeFile(const char* path) {
    return path != nullptr && !removeWithAttributes(path);
}

} // namespace FileUtil
