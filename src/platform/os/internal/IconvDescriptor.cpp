/*
 * Wraps one iconv conversion so that a text of any length passes through a fixed stack buffer into
 * a growing string. For each text the caller calls reset, then run until the input is used up or
 * an error stops it, then finish.
 */
#include "platform/os/internal/IconvDescriptor.h"

#include <cerrno>

namespace platform::internal {
namespace {

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

} // namespace

IconvDescriptor::IconvDescriptor(const std::string& to, const std::string& from)
    : m_cd(iconv_open(to.c_str(), from.c_str())) {}

IconvDescriptor::~IconvDescriptor() {
    if (valid()) {
        iconv_close(m_cd);
    }
}

bool IconvDescriptor::valid() const {
    return m_cd != kNoDescriptor;
}

int IconvDescriptor::run(std::string_view& in, std::string& out) {
    char buffer[4096];
    while (!in.empty()) {
        char* source = const_cast<char*>(in.data());
        std::size_t sourceLeft = in.size();
        char* target = buffer;
        std::size_t targetLeft = sizeof buffer;
        const std::size_t result = iconv(m_cd, &source, &sourceLeft, &target, &targetLeft);
        // errno is read at once, before the append below can change it.
        const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
        out.append(buffer, target);
        // Drops the bytes consumed: with 10 given and 3 left, 7 go.
        in.remove_prefix(in.size() - sourceLeft);
        // E2BIG only means the buffer filled up, so the loop goes on with the rest.
        if (error != 0 && error != E2BIG) {
            return error;
        }
    }
    return 0;
}

void IconvDescriptor::finish(std::string& out) {
    char buffer[64];
    char* target = buffer;
    std::size_t targetLeft = sizeof buffer;
    iconv(m_cd, nullptr, nullptr, &target, &targetLeft);
    out.append(buffer, target);
}

void IconvDescriptor::reset() {
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
}

bool IconvDescriptor::keepsAscii() {
    std::string utf8;
    for (int byte = 0; byte < 0x80; ++byte) {
        const char c = static_cast<char>(byte);
        std::string_view in(&c, 1);
        reset();
        // run appends, so the previous byte's output must go first.
        utf8.clear();
        if (run(in, utf8) != 0 || utf8 != std::string_view(&c, 1)) {
            return false;
        }
    }
    return true;
}

} // namespace platform::internal
