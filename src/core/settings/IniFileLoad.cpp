#include "core/settings/IniFileLoad.h"

#include "core/settings/IniFile.h"
#include "platform/os/FileShareLock.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

namespace inifile {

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
        if (!platform::readFileShared(path, bytes)) {
            std::istringstream in(bytes);
            parse(in);
            return true;
        }
        if (attempt >= further) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, IniFile::loadRetryWait())));
    }
}

} // namespace inifile
