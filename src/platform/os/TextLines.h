#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace platform {

/// Calls lineFound with each line of the text, in order, without its line feed and a carriage
/// return before it; a last line without a line feed counts too. The views point into text. A
/// lineFound that returns bool ends the walk by returning false; forEachLine then returns false.
template <typename LineFound> bool forEachLine(std::string_view text, LineFound&& lineFound) {
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if constexpr (std::is_same_v<decltype(lineFound(line)), bool>) {
            if (!lineFound(line)) {
                return false;
            }
        } else {
            lineFound(line);
        }
    }
    return true;
}

} // namespace platform
