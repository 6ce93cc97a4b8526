#include "platform/os/System.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <link.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

bool resolveIPv4(const std::string& host, std::vector<std::string>& addresses) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return false;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            addresses.emplace_back(text);
    }
    ::freeaddrinfo(found);
    return true;
}

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

std::string errorText(int error) {
    if (::strerrorname_np(error) == nullptr) {
        return {};
    }
    char buffer[256];
    return ::strerror_r(error, buffer, sizeof buffer); // the GNU form returns the text
}

namespace {

// The program's own file, read once: it is the file the process was started from for the whole
// run, and the places of its shipped files are asked for a score of times at start-up.
const std::string& programFilePath() {
    static const std::string path = [] {
        char link[PATH_MAX];
        const ssize_t len = ::readlink("/proc/self/exe", link, sizeof link);
        return (len > 0 && static_cast<size_t>(len) < sizeof link)
                   ? std::string(link, static_cast<size_t>(len))
                   : std::string();
    }();
    return path;
}

} // namespace

std::string modulePath(const void* module) {
    if (module == nullptr) {
        return programFilePath();
    }
    link_map* map = nullptr;
    if (::dlinfo(const_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
        map->l_name == nullptr) {
        return {};
    }
    return map->l_name;
}

std::string userLocaleName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "C";
}

} // namespace platform
