#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The search request text another program sends: comma-separated KEY|VALUE items, read apart
// from the search bar they fill.
namespace request_text {

/// One KEY|VALUE item: the key before the first "|", the value after it.
struct Item {
    std::string key;
    std::string value;
};

/// The items of a request text in order; a piece without "|" is no item.
std::vector<Item> items(const std::string& text);

/// The text brought to that many characters: leading "0" added, or only its last characters
/// kept. A UTF-8 character is never cut.
std::string fitToLength(const std::string& text, std::size_t length);

/// "YYYYMMDD" as "YYYY/MM/DD".
std::string withSlashes(const std::string& date);

/// The days a requested "YYYYMMDD" date widens to, minus days before and plus days after it;
/// nothing when the date is no real day.
std::optional<std::pair<std::chrono::year_month_day, std::chrono::year_month_day>>
widenedDays(const std::string& dateText, int minus, int plus);

} // namespace request_text
