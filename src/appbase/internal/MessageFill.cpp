/*
 * Builds message text from an id and one or two strings, using the stored message as a printf
 * pattern.
 */
#include "appbase/internal/MessageFill.h"

#include "core/messages/Messages.h"

#include <cstdio>
#include <vector>

namespace appbase_detail {

namespace {

template <typename... Args> std::string fill(unsigned id, const Args&... args) {
    const std::string pattern = util::getMessage(id);
    const int length = std::snprintf(nullptr, 0, pattern.c_str(), args.c_str()...);
    // A negative length means the formatting failed, so the unfilled pattern is returned.
    if (length < 0)
        return pattern;
    // One byte more than measured, for the terminating null that the result leaves out.
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::snprintf(text.data(), text.size(), pattern.c_str(), args.c_str()...);
    return std::string(text.data(), static_cast<std::size_t>(length));
}

} // namespace

std::string fillMessage(unsigned id, const std::string& first) {
    return fill(id, first);
}

std::string fillMessage(unsigned id, const std::string& first, const std::string& second) {
    return fill(id, first, second);
}

} // namespace appbase_detail
