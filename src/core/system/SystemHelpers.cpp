/*
 * Gathers process-wide helpers: host, error and module texts from the platform layer, a few option
 * values, and the resolving and ordering of IPv4 addresses. The flags and the buffer type are
 * atomics, while the folder text needs g_mapFolderLock, since a string must not be read while
 * another thread assigns it.
 */
#include "core/system/SystemHelpers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/os/Files.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/System.h"
#include "platform/os/Utf8.h"

namespace util {
namespace {

std::atomic<bool> g_useCommonDB{false};
std::atomic<bool> g_commonDBNoReportLogin{false};
std::atomic<int> g_bufferType{0};
std::mutex g_mapFolderLock;
std::string g_mapBufferFolder;

constexpr size_t kErrorMessageBytes = 255;

std::string errorMessageOf(std::string_view text) {
    return std::string(text.substr(0, platform::utf8CutPosition(text, kErrorMessageBytes)));
}

// Folder (with its trailing separator) and file name without extension of a module path.
struct PathParts {
    std::string folder;
    std::string name;
};

// Walks back to just behind the last separator, so the folder keeps it, and cuts the name at its
// last dot only: "/opt/app/lib.so.1" gives "/opt/app/" and "lib.so". A path without a separator
// has an empty folder.
PathParts splitModulePath(const std::string& path) {
    size_t slash = path.size();
    while (slash > 0 && !platform::isSeparator(path[slash - 1])) {
        --slash;
    }
    std::string name = path.substr(slash);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) {
        name.erase(dot);
    }
    return {path.substr(0, slash), name};
}

// One dotted component read as the C run-time atoi reads it (digits after optional blanks and
// sign), kept within int.
long component(const std::string& address, int index) {
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = address.find('.', start);
        if (start == std::string::npos)
            return 0;
        ++start;
    }
    const long value = std::strtol(address.c_str() + start, nullptr, 10);
    return std::clamp(value, -2147483648L, 2147483647L);
}

bool sortsBefore(const std::string& a, const std::string& b) {
    for (int i = 0; i < 4; ++i) {
        const long x = component(a, i), y = component(b, i);
        if (x != y)
            return x < y;
    }
    return false;
}

} // namespace

std::string getHostName() {
    return platform::hostName();
}

std::string getErrorText(int code) {
    return platform::errorText(code);
}

// Must be called right after the failure, before another call changes errno.
std::string getLastErrorText() {
    return getErrorText(errno);
}

std::string getErrorMessage(const std::exception* exception) {
    return exception != nullptr ? errorMessageOf(exception->what()) : std::string();
}

std::string getModuleFilePath(const void* module) {
    return platform::modulePath(module);
}

std::string getModuleFolder(const void* module, const char* fileName) {
    std::string folder;
    if (module == nullptr) {
        try {
            folder = platform::programFolder();
        } catch (const std::exception&) {
            return {}; // no usable program folder: callers treat "" as failure
        }
    } else {
        // A failed path lookup leaves the folder empty, and the result is then "" even with a
        // fileName, so a bare file name is not mistaken for a full path.
        folder = splitModulePath(platform::nativePath(getModuleFilePath(module))).folder;
        if (folder.empty())
            return {};
    }
    return fileName != nullptr ? folder + fileName : folder;
}

std::string getModuleName(const void* module) {
    return splitModulePath(getModuleFilePath(module)).name;
}

std::string getLongPathName(const std::string& path) {
    return platform::nativePath(path);
}

void setCommonDBFlags(bool useCommonDB, bool commonDBNoReportLogin) {
    g_useCommonDB = useCommonDB;
    g_commonDBNoReportLogin = commonDBNoReportLogin;
}

bool isUseCommonDB() {
    return g_useCommonDB;
}

bool isCommonDBNoReportLogin() {
    return g_commonDBNoReportLogin;
}

int getBufferType() {
    return g_bufferType;
}

void setBufferType(int type) {
    g_bufferType = type;
}

std::string getMapBufferFolder() {
    // The returned copy is made before the guard unlocks.
    std::lock_guard guard(g_mapFolderLock);
    return g_mapBufferFolder;
}

void setMapBufferFolder(const std::string& folder) {
    std::lock_guard guard(g_mapFolderLock);
    g_mapBufferFolder = folder;
}

void sortIpAddresses(std::vector<std::string>& addresses) {
    // The exchange sort of the usage report: addresses that compare equal keep the order this
    // sort gives them, which the server sees in the joined text.
    for (size_t i = 0; i < addresses.size(); ++i) {
        for (size_t j = i + 1; j < addresses.size(); ++j) {
            if (sortsBefore(addresses[j], addresses[i])) {
                std::swap(addresses[i], addresses[j]);
            }
        }
    }
}

bool resolveHostAddresses(std::vector<std::string>& addresses, const std::string& hostName) {
    return platform::resolveIPv4(hostName, addresses);
}

} // namespace util
