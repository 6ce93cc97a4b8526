/*
 * Replaces text in one pass from left to right, building the result apart from the input and
 * moving it in only when something matched.
 */
#include "mainframe/ReplaceAll.h"

#include <string_view>

#include "platform/os/Utf8.h"

namespace {

/// The first position at or after start where from begins at a character boundary.
std::size_t findAtCharacter(const std::string& text, const std::string& from, std::size_t start) {
    // The view lets each comparison run without copying a piece of the text.
    const std::string_view view(text);
    for (std::size_t pos = start; pos + from.size() <= text.size();
         pos += platform::utf8CharLength(text, pos)) {
        if (view.substr(pos, from.size()) == from)
            return pos;
    }
    return std::string::npos;
}

} // namespace

int replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // An empty pattern would match at the same position forever, since rest would never advance.
    if (from.empty())
        return 0;
    std::string result;
    int count = 0;
    std::size_t rest = 0;
    for (std::size_t match = findAtCharacter(text, from, 0); match != std::string::npos;
         match = findAtCharacter(text, from, rest)) {
        // Copies the untouched stretch between two matches: replacing "\" by "," in "CT\MR"
        // appends "CT", then ",", and the tail "MR" follows after the loop.
        result.append(text, rest, match - rest);
        result += to;
        rest = match + from.size();
        ++count;
    }
    if (count == 0)
        return 0;
    result.append(text, rest, std::string::npos);
    text = std::move(result);
    return count;
}

int replaceAll(std::string& text, const char* from, const char* to) {
    if (from == nullptr || to == nullptr)
        return 0;
    return replaceAll(text, std::string(from), std::string(to));
}
