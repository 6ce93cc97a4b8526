#include "localdb/DBText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/text/Numbers.h"
#include "platform/os/Utf8.h"

namespace {

bool isSpecial(char c) {
    return std::strchr("|_[]^", c) != nullptr && c != '\0';
}

std::string formatReal(double value, int precision) {
    if (std::isnan(value) || std::isinf(value)) {
        const std::string word = std::isnan(value) ? "nan" : "inf";
        return std::signbit(value) ? "-" + word : word;
    }
    return util::formatDouble(value, 'g', precision);
}

} // namespace

std::string escapeSQLString(const std::string& text, int maxLength, bool wildcards) {
    const std::string source =
        (maxLength >= 0 && static_cast<size_t>(maxLength) < text.size())
            ? text.substr(0, platform::utf8CutPosition(text, static_cast<size_t>(maxLength)))
            : text;
    std::string out;
    bool outside = false;
    for (size_t pos = 0; pos < source.size();) {
        const size_t length = platform::utf8CharLength(source, pos);
        const char c = source[pos];
        if (length == 1 && isSpecial(c)) {
            if (!outside) {
                out += '\'';
            }
            out += "+CHAR(" + std::to_string(static_cast<unsigned char>(c)) + ")";
            outside = true;
        } else {
            if (outside) {
                out += "+'";
                outside = false;
            }
            if (length > 1) {
                out.append(source, pos, length);
            } else if (c == '\'') {
                out += "''";
            } else if (wildcards && c == '*') {
                out += '%';
            } else if (wildcards && c == '?') {
                out += '_';
            } else {
                out += c;
            }
        }
        pos += length;
    }
    if (outside) {
        out += "+'";
    }
    return out;
}

std::string escapeSQLString(const char* text, int maxLength, bool wildcards) {
    return escapeSQLString(std::string(text != nullptr ? text : ""), maxLength, wildcards);
}

std::string formatDBValue(const platform::db::DBVariant& value) {
    using platform::db::DBVariant;
    switch (value.kind) {
    case DBVariant::Bool:
        return value.boolValue ? "TRUE" : "FALSE";
    case DBVariant::UChar:
        return std::string(1, static_cast<char>(value.ucharValue));
    case DBVariant::Short:
        return std::to_string(value.shortValue);
    case DBVariant::Long:
        return std::to_string(value.longValue);
    case DBVariant::Single:
        return formatReal(value.singleValue, 9);
    case DBVariant::Double:
        return formatReal(value.doubleValue, 17);
    case DBVariant::Date: {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", value.date.year, value.date.month,
                      value.date.day);
        return buffer;
    }
    case DBVariant::String:
        return value.text;
    default:
        return {};
    }
}
