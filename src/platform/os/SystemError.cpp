#include "platform/os/SystemError.h"

#include <cerrno>
#include <cstring>

namespace platform {

int lastError() { return errno; }

void setLastError(int code) { errno = code; }

std::string errorText(int code) {
    if (code == 0) {
        return "";
    }
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not live in the buffer.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace platform
