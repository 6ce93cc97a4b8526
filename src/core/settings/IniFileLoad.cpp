#include "core/settings/IniFileLoad.h"

#include "core/settings/IniFile.h"
#include "platform/os/FileShareLock.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <thread>

namespace inifile {

namespace {

// Far beyond any settings file or media index: a bigger file is not one of ours, and reading
// it whole would take its size in memory several times over.
constexpr std::uint64_t kIniFileLoadMaxBytes = 64u << 20;

// The byte order mark an editor may put before the first line; read as text it would hide
// the first section line, and with it every key of that section.
constexpr std::string_view kIniFileLoadByteOrderMark = "\xEF\xBB\xBF";

} // namespace

bool loadWithRetries(const char* path, int tries, const std::function<void(std::istream&)>& parse) {
    if (path == nullptr) {
        return false;
    }
    const int further = tries == -1 ? IniFile::loadRetryCount() : tries;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        return false;
    }
    for (int attempt = 0;; ++attempt) {
        std::string bytes;
        const std::error_code error = platform::readFileShared(path, bytes, kIniFileLoadMaxBytes);
        if (!error) {
            if (bytes.starts_with(kIniFileLoadByteOrderMark)) {
                bytes.erase(0, kIniFileLoadByteOrderMark.size());
            }
            std::istringstream in(std::move(bytes));
            parse(in);
            return true;
        }
        if (error == std::errc::file_too_large) {
            return false; // another attempt would find it no smaller
        }
        if (attempt >= further) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, IniFile::loadRetryWait())));
    }
}

} // namespace inifile
