/*
 * Takes apart the request text and prepares its values: splitting it into items, fitting a text to
 * a length counted in UTF-8 characters, and formatting or widening dates. The functions keep no
 * state and work on their arguments alone.
 */
#include "mainframe/RequestText.h"

#include <algorithm>

#include "core/text/TextUtil.h"
#include "mainframe/CivilDay.h"

namespace request_text {

namespace {

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t characterCount(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

} // namespace

// Splits at commas first, so a value cannot contain one, but it may contain further bars: "A|B|C"
// gives key "A" and value "B|C".
std::vector<Item> items(const std::string& text) {
    std::vector<std::string> pieces;
    util::split(pieces, text, ",");
    std::vector<Item> result;
    for (const std::string& piece : pieces) {
        const std::size_t bar = piece.find('|');
        if (bar != std::string::npos)
            result.push_back({piece.substr(0, bar), piece.substr(bar + 1)});
    }
    return result;
}

// With length 5, "123" becomes "00123" and "0012345" becomes "12345".
std::string fitToLength(const std::string& text, std::size_t length) {
    const std::size_t count = characterCount(text);
    if (count < length)
        return std::string(length - count, '0') + text;
    if (count == length)
        return text;
    // Continuation bytes before the first character belong to none: they are cut off with the
    // characters before the ones kept.
    std::size_t start = 0;
    while (start < text.size() && isContinuationByte(text[start]))
        ++start;
    // Each round drops one lead byte and the continuation bytes after it, so start stops at a
    // character boundary.
    for (std::size_t skipped = 0; skipped < count - length; ++skipped) {
        ++start;
        while (start < text.size() && isContinuationByte(text[start]))
            ++start;
    }
    return text.substr(start);
}

// The text must have at least six characters, as substr throws when its start lies past the end.
std::string withSlashes(const std::string& date) {
    return date.substr(0, 4) + "/" + date.substr(4, 2) + "/" + date.substr(6, 2);
}

std::optional<std::pair<std::chrono::year_month_day, std::chrono::year_month_day>>
widenedDays(const std::string& dateText, int minus, int plus) {
    const std::chrono::year_month_day date = civil::fromNumber(civil::numberOfText(dateText));
    // A requested date that is no real day is not widened into a wrapped one.
    if (!date.ok())
        return std::nullopt;
    // Counting in sys_days carries over month and year ends: one day before the first of March is
    // the last day of February.
    const std::chrono::sys_days day{date};
    const std::chrono::year_month_day from{day - std::chrono::days{minus}};
    const std::chrono::year_month_day to{day + std::chrono::days{plus}};
    return std::make_pair(from, to);
}

} // namespace request_text
