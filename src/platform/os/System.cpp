#include "platform/os/System.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace platform {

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

std::string modulePath(const void* module) {
    if (module == nullptr) {
        char path[PATH_MAX];
        const ssize_t len = ::readlink("/proc/self/exe", path, sizeof path);
        return (len > 0 && static_cast<size_t>(len) < sizeof path)
                   ? std::string(path, static_cast<size_t>(len))
                   : std::string();
    }
    link_map* map = nullptr;
    if (::dlinfo(const_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
        map->l_name == nullptr) {
        return {};
    }
    return map->l_name;
}

} // namespace platform
