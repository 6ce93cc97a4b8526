#include "server/ServerMessages.h"

#include <cstdio>
#include <vector>

#include "core/messages/Messages.h"

namespace {

template <typename... T> std::string format(unsigned id, T... values) {
    const std::string pattern = util::getMessage(id);
    const int size = std::snprintf(nullptr, 0, pattern.c_str(), values...);
    if (size < 0)
        return pattern;
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
    std::snprintf(buffer.data(), buffer.size(), pattern.c_str(), values...);
    return buffer.data();
}

} // namespace

std::string serverMessage(unsigned id) {
    return util::getMessage(id);
}

std::string serverMessage(unsigned id, int value) {
    return format(id, value);
}

std::string serverMessage(unsigned id, const std::string& value) {
    return format(id, value.c_str());
}

std::string serverMessage(unsigned id, const std::string& first, const std::string& second) {
    return format(id, first.c_str(), second.c_str());
}

void throwServerMessage(unsigned id) {
    throw ZubReadException(serverMessage(id));
}
