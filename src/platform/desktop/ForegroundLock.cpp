/*
 * Keeps one number as decimal text in a file of the session's runtime folder, where other programs
 * using that folder find it. Nothing is cached, so each read goes to the file and falls back to
 * the default when folder, file or a valid number is missing.
 */
#include "platform/desktop/ForegroundLock.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/os/Files.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/RegularFile.h"
#include "platform/os/SafeFile.h"

namespace platform::desktop {

namespace {

constexpr const char* kForegroundLockFolder = "session";
constexpr const char* kForegroundLockFile = "foreground-lock-timeout";
/// A decimal int and a line end, with room to spare.
constexpr std::uint64_t kForegroundLockMaxBytes = 32;

std::string foregroundLockPath() {
    const std::string folder = runtimeSubfolder(kForegroundLockFolder);
    // An empty folder stays empty as the sign of failure; with the name appended it would become a
    // relative path.
    return folder.empty() ? folder : folder + kForegroundLockFile;
}

} // namespace

int foregroundLockTimeout() {
    const std::string path = foregroundLockPath();
    if (path.empty()) {
        return kDefaultForegroundLockTimeout;
    }
    std::string text;
    try {
        text = loadRegularFile(path, kForegroundLockMaxBytes);
    } catch (const FileError&) {
        return kDefaultForegroundLockTimeout; // none set in this session
    }
    char* end = nullptr;
    // strtol leaves errno alone on success, so an older ERANGE would spoil a good value.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // At least one digit must be read, and the number must end the text or its line: "500\n" gives
    // 500, "500ms" the default.
    const bool whole = end != text.c_str() && (*end == '\0' || *end == '\n');
    if (!whole || errno == ERANGE || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max()) {
        return kDefaultForegroundLockTimeout;
    }
    return static_cast<int>(value);
}

bool setForegroundLockTimeout(int milliseconds) {
    const std::string path = foregroundLockPath();
    if (path.empty()) {
        return false;
    }
    try {
        // The session's folder lives in memory: a power loss ends the session anyway.
        saveFile(path, std::to_string(milliseconds) + "\n", kPrivateFileMode, SaveFlush::ToFileSystem);
    } catch (const FileError&) {
        return false;
    }
    return true;
}

} // namespace platform::desktop
