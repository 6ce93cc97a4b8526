#include "imagerec/TagValueFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <vector>

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/text/Numbers.h"
#include "dicom/CTagDic.h"

namespace tagformat {

namespace {

constexpr int kMaxWidth = 64;

/// Reads the digits of a width or precision; false when they pass the bound.
bool readBounded(const std::string& item, std::size_t& pos) {
    int value = 0;
    while (pos < item.size() && item[pos] >= '0' && item[pos] <= '9') {
        value = value * 10 + (item[pos] - '0');
        if (value > kMaxWidth)
            return false;
        ++pos;
    }
    return true;
}

/// The letters of the item's conversions in order, "%%" passed over; nullopt when one has a
/// letter other than d, f, g or s, a flag or length we do not allow, or a width or precision
/// past the bound.
std::optional<std::string> conversionLetters(const std::string& item) {
    std::string letters;
    for (std::size_t pos = 0; pos < item.size(); ++pos) {
        if (item[pos] != '%')
            continue;
        if (pos + 1 < item.size() && item[pos + 1] == '%') {
            ++pos;
            continue;
        }
        ++pos;
        while (pos < item.size() && std::string_view("-+ #0").find(item[pos]) != std::string_view::npos)
            ++pos;
        if (!readBounded(item, pos))
            return std::nullopt;
        if (pos < item.size() && item[pos] == '.') {
            ++pos;
            if (!readBounded(item, pos))
                return std::nullopt;
        }
        if (pos >= item.size() || std::string_view("dfgs").find(item[pos]) == std::string_view::npos)
            return std::nullopt;
        letters += item[pos];
    }
    return letters;
}

/// printf of an item whose conversions were checked against the arguments.
template <typename... Args> std::optional<std::string> print(const std::string& item, Args... args) {
    const int size = std::snprintf(nullptr, 0, item.c_str(), args...);
    if (size < 0)
        return std::nullopt;
    std::vector<char> out(static_cast<std::size_t>(size) + 1);
    std::snprintf(out.data(), out.size(), item.c_str(), args...);
    return std::string(out.data(), static_cast<std::size_t>(size));
}

/// printf of the item with one argument, when its single conversion is one of the letters.
template <typename Arg>
std::optional<std::string> formatChecked(const std::string& item, std::string_view letters, Arg value) {
    const auto found = conversionLetters(item);
    if (!found || found->size() != 1 || letters.find(found->front()) == std::string_view::npos)
        return std::nullopt;
    return print(item, value);
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

/// Whole seconds of a text as an int, clamped so that a huge value cannot overflow.
int wholeSeconds(const std::string& text) {
    const double seconds = util::readLeadingNumber<double>(text);
    if (std::isnan(seconds))
        return 0;
    const double limit = std::numeric_limits<int>::max();
    return static_cast<int>(std::trunc(std::clamp(seconds, -limit, limit)));
}

/// Message 909 ("%dsec.") below a minute, else 908 ("%dmin. %dsec."); the text unchanged when
/// the message table's text does not hold the conversions these need.
std::string elapsedTime(const std::string& text) {
    const int s = wholeSeconds(text);
    if (s < 60)
        return formatChecked(util::getMessage(msg::kSec), "d", s).value_or(text);
    const std::string message = util::getMessage(msg::kMinSec);
    if (conversionLetters(message) != "dd")
        return text;
    return print(message, s / 60, s % 60).value_or(text);
}

} // namespace

std::optional<std::string> formatNumber(const std::string& item, double value) {
    return formatChecked(item, "fg", value);
}

std::optional<std::string> formatInteger(const std::string& item, long long value) {
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return formatChecked(item, "d", static_cast<int>(value));
}

std::optional<std::string> formatText(const std::string& item, const std::string& text) {
    return formatChecked(item, "s", text.c_str());
}

std::string applyFormat(const std::string& text, const CTagDicItem& item) {
    const std::string& format = item.format;
    if (format.empty())
        return text;
    std::optional<std::string> out;
    if (contains(format, "%g") || contains(format, "%f") || contains(format, "%.")) {
        double value = util::readLeadingNumber<double>(text);
        if (item.scale > 0)
            value *= item.scale;
        out = formatNumber(format, value);
    } else if (contains(format, "%d")) {
        out = formatInteger(format, util::readLeadingNumber<long long>(text));
    } else if (contains(format, "%s")) {
        out = formatText(format, text);
    } else if (format == "TimeSec") {
        return elapsedTime(text);
    } else {
        return format + text;
    }
    return out ? *out : text;
}

} // namespace tagformat
