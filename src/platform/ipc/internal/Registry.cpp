#include "platform/ipc/internal/Registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sstream>

#include "platform/os/Process.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/RuntimeFolder.h"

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

constexpr const char* kWindowFolder = "wm/win";
constexpr const char* kEndpointFolder = "wm/proc";
// Handles are picked in 1 .. kMaxHandle, positive as a 32-bit signed number too.
constexpr std::uint64_t kMaxHandle = 0x7FFFFFFF;
// An entry is a few hundred bytes: anything much longer is not one.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

std::uint64_t nowNs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

bool registryWriteFile(const HeldDescriptor& folder, const std::string& name, const std::string& text) {
    const int fd =
        ::openat(folder.fd(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// The entry's text; none when it cannot be opened or is too long to be an entry.
std::optional<std::string> registryReadFile(const HeldDescriptor& folder, const std::string& name) {
    const int fd = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while (text.size() <= kMaxEntryBytes && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (n < 0 && text.empty()) {
        return std::nullopt;
    }
    return text;
}

// Writes a temporary entry into the window folder, which is made anew once when it was removed
// meanwhile; the folder written to, null on failure.
std::shared_ptr<const HeldDescriptor> writeTempEntry(const std::string& temp, const std::string& text) {
    for (const bool recheck : {false, true}) {
        auto folder = heldRuntimeFolder(kWindowFolder, recheck);
        if (!folder) {
            return nullptr;
        }
        if (registryWriteFile(*folder, temp, text)) {
            return folder;
        }
        if (errno != ENOENT) {
            return nullptr;
        }
    }
    return nullptr;
}

/// A seed for the thread's generators from the kernel's pool in one call: std::random_device first
/// asks the processor what it supports (an instruction a virtual machine traps: some 20 us each).
std::uint64_t registrySeed() {
    std::uint64_t seed = 0;
    if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
        seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               static_cast<std::uint64_t>(currentProcessId());
    }
    return seed;
}

/// The thread's numbers for handles and temporary names: a splitmix64 sequence from one seed.
/// Eight bytes of each thread's storage (a Mersenne twister keeps 2.5 KB, 5 KB for a second one,
/// zeroed and seeded in every thread at each start); names and handles only need numbers that
/// do not repeat, and link() refuses a handle that is taken.
std::uint64_t registryRandom() {
    static thread_local std::uint64_t state = registrySeed();
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The process id is asked each time: a forked child carries its parent's sequence on, so the id
// is what keeps their names apart.
std::string tempName() {
    return ".tmp-" + std::to_string(currentProcessId()) + "-" + std::to_string(registryRandom());
}

std::optional<WindowInfo> readLive(const HeldDescriptor& folder, const std::string& name) {
    const auto handle = number(name);
    if (!handle || *handle == 0 || *handle > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    const std::optional<std::string> text = registryReadFile(folder, name);
    if (!text) {
        return std::nullopt;
    }
    unsigned long long start = 0;
    auto info = text->size() <= kMaxEntryBytes ? Registry::parse(*text, start) : std::nullopt;
    if (!info || info->handle != *handle || !isProcessAlive(info->pid, start)) {
        ::unlinkat(folder.fd(), name.c_str(), 0); // a dead process's or a damaged entry
        if (info && !isProcessAlive(info->pid, 0)) {
            if (const auto endpoints = heldRuntimeFolder(kEndpointFolder)) {
                // its endpoint died with it
                ::unlinkat(endpoints->fd(), endpointName(info->pid).c_str(), 0);
            }
        }
        return std::nullopt;
    }
    return info;
}

// The names in the folder open as fd, by getdents64: a directory stream costs an fstat and two
// fcntl calls more at each listing.
std::vector<std::string> registryNames(int fd) {
    std::vector<std::string> names;
    alignas(dirent64) char buffer[8192];
    ssize_t n = 0;
    while ((n = ::getdents64(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            names.emplace_back(entry->d_name);
            at += entry->d_reclen;
        }
    }
    return names;
}

} // namespace

std::string windowFolder() {
    return platform::runtimeSubfolder(kWindowFolder);
}
std::string endpointFolder() {
    return platform::runtimeSubfolder(kEndpointFolder);
}
std::string endpointName(pid_t pid) {
    return std::to_string(pid) + ".sock";
}
std::string endpointPath(pid_t pid) {
    const std::string folder = endpointFolder();
    return folder.empty() ? "" : folder + endpointName(pid);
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

WindowHandle Registry::add(WindowInfo info, WindowInfo* added) {
    info.pid = currentProcessId();
    info.created = nowNs();
    const unsigned long long start = processStartTime(info.pid);
    for (int attempt = 0; attempt < 100; ++attempt) {
        info.handle = static_cast<WindowHandle>(registryRandom() % kMaxHandle) + 1;
        const std::string temp = tempName();
        const auto folder = writeTempEntry(temp, format(info, start));
        if (!folder) {
            return 0;
        }
        // link() fails when the name is taken, so a handle is never given out twice.
        const int rc =
            ::linkat(folder->fd(), temp.c_str(), folder->fd(), std::to_string(info.handle).c_str(), 0);
        const int error = errno;
        ::unlinkat(folder->fd(), temp.c_str(), 0);
        if (rc == 0) {
            if (added != nullptr) {
                *added = info;
            }
            return info.handle;
        }
        if (error != EEXIST) {
            return 0;
        }
    }
    return 0;
}

bool Registry::update(const WindowInfo& info) {
    const std::string temp = tempName();
    const auto folder = writeTempEntry(temp, format(info, processStartTime(info.pid)));
    if (!folder) {
        return false;
    }
    if (::renameat(folder->fd(), temp.c_str(), folder->fd(), std::to_string(info.handle).c_str()) != 0) {
        ::unlinkat(folder->fd(), temp.c_str(), 0);
        return false;
    }
    return true;
}

void Registry::remove(WindowHandle handle) {
    if (const auto folder = heldRuntimeFolder(kWindowFolder)) {
        ::unlinkat(folder->fd(), std::to_string(handle).c_str(), 0);
    }
}

std::optional<WindowInfo> Registry::read(WindowHandle handle) {
    const auto folder = handle != 0 ? heldRuntimeFolder(kWindowFolder) : nullptr;
    if (!folder) {
        return std::nullopt;
    }
    return readLive(*folder, std::to_string(handle));
}

std::vector<WindowInfo> Registry::list(const std::function<std::optional<WindowInfo>(WindowHandle)>& known) {
    std::vector<WindowInfo> windows;
    const auto folder = heldRuntimeFolder(kWindowFolder);
    // A descriptor of its own for the listing (the held one's position is the other threads'
    // too), read whole before any entry is looked at or removed.
    const int listed = folder ? ::openat(folder->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (listed < 0) {
        return windows;
    }
    const std::vector<std::string> names = registryNames(listed);
    ::close(listed);
    for (const std::string& name : names) {
        if (name.empty() || name[0] == '.') {
            continue;
        }
        const auto handle = known ? number(name) : std::nullopt;
        auto info =
            handle && *handle <= 0xFFFFFFFFull ? known(static_cast<WindowHandle>(*handle)) : std::nullopt;
        if (!info) {
            info = readLive(*folder, name);
        }
        if (info) {
            windows.push_back(std::move(*info));
        }
    }
    std::sort(windows.begin(), windows.end(), [](const WindowInfo& a, const WindowInfo& b) {
        return a.created != b.created ? a.created > b.created : a.handle > b.handle;
    });
    return windows;
}

} // namespace platform::ipc::detail
