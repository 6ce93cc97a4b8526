/*
 * Parses numbers in two ways: the strict readers trim blanks and demand the whole text, the
 * leading ones take what the text starts with.
 */
#include "imagerec/internal/NumberText.h"

#include <cmath>

#include "core/text/Numbers.h"

namespace imagerec_internal {

namespace {

// A fixed set instead of isspace, which depends on the locale and is undefined for negative char
// values.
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

} // namespace

bool readStrictDouble(std::string_view text, double& value) {
    // Parsed into a local first, so that a rejected text such as "1.5mm" leaves the caller's value
    // alone.
    double parsed = 0;
    if (!util::readWholeNumber(trimmed(text), parsed) || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool readStrictLong(std::string_view text, long& value) {
    return util::readWholeNumber(trimmed(text), value);
}

long readLeadingInt(std::string_view text) {
    return util::readLeadingNumber<long>(text);
}

double readLeadingDouble(std::string_view text) {
    return util::readLeadingNumber<double>(text);
}

} // namespace imagerec_internal
