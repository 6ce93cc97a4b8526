#include "platform/os/DebugOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

void debugOutput(const std::string& text) {
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    const char* path = std::getenv("KYPLAT_TRACE_FILE");
    if (path == nullptr || *path == '\0') {
        return;
    }
    // One append per text, so that the lines of several programs do not interleave.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const ssize_t written = ::write(fd, text.data(), text.size());
    (void)written;
    ::close(fd);
}

} // namespace platform
