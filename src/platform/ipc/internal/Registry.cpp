#include "platform/ipc/internal/Registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/os/Process.h"
#include "platform/os/ProgramFolder.h"

namespace platform::ipc::detail {
namespace {

std::string registryEscape(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '%' || c == '\n' || c == '\r') {
            static const char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[static_cast<unsigned char>(c) >> 4];
            out += kHex[static_cast<unsigned char>(c) & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> unescape(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        if (i + 2 >= value.size()) {
            return std::nullopt;
        }
        const std::string hex = value.substr(i + 1, 2);
        if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[1]))) {
            return std::nullopt;
        }
        out += static_cast<char>(std::stoi(hex, nullptr, 16));
        i += 2;
    }
    return out;
}

std::optional<unsigned long long> number(const std::string& text) {
    if (text.empty() || text.size() > 20 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    try {
        return std::stoull(text);
    } catch (...) {
        return std::nullopt;
    }
}

// "" when the runtime folder cannot be used; every file operation on it then fails.
std::string entryPath(WindowHandle handle) {
    const std::string folder = windowFolder();
    return folder.empty() ? "" : folder + std::to_string(handle);
}

std::uint64_t nowNs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

bool registryWriteFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

std::string tempPath() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string folder = windowFolder();
    if (folder.empty()) {
        return "";
    }
    return folder + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(random());
}

std::optional<WindowInfo> readLive(const std::string& name) {
    const auto handle = number(name);
    if (!handle || *handle == 0 || *handle > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    const std::string folder = windowFolder();
    if (folder.empty()) {
        return std::nullopt;
    }
    const std::string path = folder + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    unsigned long long start = 0;
    auto info = Registry::parse(text.str(), start);
    if (!info || info->handle != *handle || !isProcessAlive(info->pid, start)) {
        ::unlink(path.c_str()); // a dead process's or a damaged entry
        if (info && !isProcessAlive(info->pid, 0)) {
            ::unlink(endpointPath(info->pid).c_str()); // its endpoint died with it
        }
        return std::nullopt;
    }
    return info;
}

} // namespace

std::string windowFolder() {
    return platform::runtimeSubfolder("wm/win");
}
std::string endpointFolder() {
    return platform::runtimeSubfolder("wm/proc");
}
std::string endpointPath(pid_t pid) {
    const std::string folder = endpointFolder();
    return folder.empty() ? "" : folder + std::to_string(pid) + ".sock";
}

std::string Registry::format(const WindowInfo& info, unsigned long long startTime) {
    std::ostringstream out;
    out << "handle=" << info.handle << "\n"
        << "pid=" << info.pid << "\n"
        << "start=" << startTime << "\n"
        << "created=" << info.created << "\n"
        << "owner=" << info.owner << "\n"
        << "visible=" << (info.visible ? 1 : 0) << "\n"
        << "enabled=" << (info.enabled ? 1 : 0) << "\n"
        << "minimized=" << (info.minimized ? 1 : 0) << "\n"
        << "class=" << registryEscape(info.className) << "\n"
        << "title=" << registryEscape(info.title) << "\n"
        << "end=1\n";
    return out.str();
}

std::optional<WindowInfo> Registry::parse(const std::string& text, unsigned long long& startTime) {
    WindowInfo info;
    bool complete = false;
    int fields = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            return std::nullopt;
        }
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "class" || key == "title") {
            auto text = unescape(value);
            if (!text) {
                return std::nullopt;
            }
            (key == "class" ? info.className : info.title) = *text;
            ++fields;
            continue;
        }
        if (key == "end") {
            complete = true;
            continue;
        }
        const auto n = number(value);
        if (!n) {
            return std::nullopt;
        }
        if (key == "handle" && *n <= 0xFFFFFFFFull) {
            info.handle = static_cast<WindowHandle>(*n);
        } else if (key == "pid" && *n > 0 && *n < (1ull << 31)) {
            info.pid = static_cast<pid_t>(*n);
        } else if (key == "start") {
            startTime = *n;
        } else if (key == "created") {
            info.created = *n;
        } else if (key == "owner" && *n <= 0xFFFFFFFFull) {
            info.owner = static_cast<WindowHandle>(*n);
        } else if (key == "visible" || key == "enabled" || key == "minimized") {
            (key == "visible" ? info.visible : key == "enabled" ? info.enabled : info.minimized) = *n != 0;
        } else {
            return std::nullopt;
        }
        ++fields;
    }
    if (!complete || fields != 10 || info.handle == 0 || info.pid == 0 || info.className.empty()) {
        return std::nullopt;
    }
    return info;
}

WindowHandle Registry::add(WindowInfo info) {
    static thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::uint32_t> pick(1, 0x7FFFFFFF);
    info.pid = ::getpid();
    info.created = nowNs();
    const unsigned long long start = processStartTime(info.pid);
    for (int attempt = 0; attempt < 100; ++attempt) {
        info.handle = pick(random);
        const std::string temp = tempPath();
        if (!registryWriteFile(temp, format(info, start))) {
            return 0;
        }
        // link() fails when the name is taken, so a handle is never given out twice.
        const int rc = ::link(temp.c_str(), entryPath(info.handle).c_str());
        const int error = errno;
        ::unlink(temp.c_str());
        if (rc == 0) {
            return info.handle;
        }
        if (error != EEXIST) {
            return 0;
        }
    }
    return 0;
}

bool Registry::update(const WindowInfo& info) {
    const std::string temp = tempPath();
    if (!registryWriteFile(temp, format(info, processStartTime(info.pid)))) {
        return false;
    }
    if (::rename(temp.c_str(), entryPath(info.handle).c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

void Registry::remove(WindowHandle handle) {
    ::unlink(entryPath(handle).c_str());
}

std::optional<WindowInfo> Registry::read(WindowHandle handle) {
    if (handle == 0) {
        return std::nullopt;
    }
    return readLive(std::to_string(handle));
}

std::vector<WindowInfo> Registry::list() {
    std::vector<WindowInfo> windows;
    const std::string folder = windowFolder();
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (dir == nullptr) {
        return windows;
    }
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') {
            continue;
        }
        if (auto info = readLive(name)) {
            windows.push_back(std::move(*info));
        }
    }
    ::closedir(dir);
    std::sort(windows.begin(), windows.end(), [](const WindowInfo& a, const WindowInfo& b) {
        return a.created != b.created ? a.created > b.created : a.handle > b.handle;
    });
    return windows;
}

} // namespace platform::ipc::detail
