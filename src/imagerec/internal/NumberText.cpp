#include "imagerec/internal/NumberText.h"

#include <charconv>
#include <cmath>

namespace imagerec_internal {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

/// Leading blanks and a sign taken off: from_chars takes neither a "+" nor blanks.
std::string_view unsigned_part(std::string_view text, bool& negative) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    return text;
}

} // namespace

bool readStrictDouble(std::string_view text, double& value) {
    bool negative = false;
    const std::string_view digits = unsigned_part(trimmed(text), negative);
    if (digits.empty() || digits.front() == '+' || digits.front() == '-')
        return false;
    double parsed = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), parsed, std::chars_format::general);
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(parsed))
        return false;
    value = negative ? -parsed : parsed;
    return true;
}

bool readStrictLong(std::string_view text, long& value) {
    bool negative = false;
    const std::string_view digits = unsigned_part(trimmed(text), negative);
    if (digits.empty() || digits.front() == '+' || digits.front() == '-')
        return false;
    long parsed = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return false;
    value = negative ? -parsed : parsed;
    return true;
}

long readLeadingInt(std::string_view text) {
    bool negative = false;
    const std::string_view digits = unsigned_part(text, negative);
    long parsed = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    return negative ? -parsed : parsed;
}

double readLeadingDouble(std::string_view text) {
    bool negative = false;
    const std::string_view digits = unsigned_part(text, negative);
    double parsed = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), parsed, std::chars_format::general);
    if (ec != std::errc())
        return 0;
    return negative ? -parsed : parsed;
}

} // namespace imagerec_internal
