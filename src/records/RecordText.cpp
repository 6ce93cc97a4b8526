/*
 * Converts between record texts and numbers without reporting errors: text without a leading
 * number yields zero.
 */
#include "records/RecordText.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace records {

long long lenientInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Once the limit is reached further digits are dropped, which keeps the value from
        // overflowing; the loop still runs over them.
        if (value < 100000000000000000LL)
            value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

double lenientDouble(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

std::string formatNumber(const char* format, double value) {
    char buffer[64];
    // Output longer than 63 characters is cut to fit the buffer, still terminated.
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace records
