#include "platform/os/ProgramFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/os/Files.h"
#include "platform/os/RuntimeFolder.h"

namespace platform {
namespace {

std::string withSlash(std::string path) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? std::string(value) : fallback;
}

// The user cannot change for a running process: asked once.
uid_t programFolderUser() {
    static const uid_t user = ::getuid();
    return user;
}

/// The private folders this process has made sure of, by path with the identity they had then.
class EnsuredFolders {
public:
    /// True when the path is still that folder, ours and private: nothing is left to do.
    bool holds(const std::string& path, const struct stat& st) {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_folders.find(path);
        return found != m_folders.end() && found->second.first == st.st_dev &&
               found->second.second == st.st_ino && S_ISDIR(st.st_mode) && st.st_uid == programFolderUser() &&
               (st.st_mode & 077) == 0;
    }
    void add(const std::string& path, const struct stat& st) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_folders[path] = {st.st_dev, st.st_ino};
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::pair<dev_t, ino_t>> m_folders;
};

EnsuredFolders& ensuredFolders() {
    static EnsuredFolders folders;
    return folders;
}

// Creates the folder and its parents; the last component gets 0700 because it holds logs
// and settings with patient data. A folder already made sure of, and unchanged since, costs
// one stat: start-up asks for the program and runtime folders dozens of times. Gives the
// folder's status as last read.
struct stat ensurePrivateFolder(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && ensuredFolders().holds(path, st)) {
        return st;
    }
    makeFolders(path, kPrivateFolderMode); // a failure shows in the check below
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw std::runtime_error("cannot create folder " + path);
    }
    if (st.st_uid == programFolderUser() && (st.st_mode & 077) != 0) {
        ::chmod(path.c_str(), 0700);
        if (::stat(path.c_str(), &st) != 0) {
            return st;
        }
    }
    ensuredFolders().add(path, st);
    return st;
}

} // namespace

std::string programFolder() {
    std::string folder = envOr("KY_HOME", "");
    if (folder.empty()) {
        const std::string home = envOr("HOME", "/tmp");
        folder = envOr("XDG_DATA_HOME", home + "/.local/share") + "/kyclient";
    }
    folder = withSlash(folder);
    ensurePrivateFolder(folder);
    return folder;
}

std::string appDataFolder() {
    std::string folder = envOr("XDG_DATA_HOME", "");
    if (folder.empty()) {
        const std::string home = envOr("HOME", "");
        if (home.empty()) {
            return {};
        }
        folder = home + "/.local/share";
    }
    return withSlash(folder);
}

std::string runtimeFolder() {
    const auto folder = heldRuntimeFolder("");
    if (!folder) {
        throw std::runtime_error("the runtime folder cannot be used");
    }
    return folder->path();
}

std::string runtimeSubfolder(const std::string& relative) {
    const auto folder = heldRuntimeFolder(relative);
    return folder ? folder->path() : std::string();
}

} // namespace platform
