/*
 * Converts calendar dates to and from text and decimal numbers. toNumber and fromNumber are
 * inverses for real dates, while numberOfText reaches the same number straight from text.
 */
#include "mainframe/CivilDay.h"

#include <cstdio>
#include <cstdlib>

namespace civil {

namespace {

constexpr int kYearFactor = 10000;
constexpr int kMonthFactor = 100;

} // namespace

std::string format(std::chrono::year_month_day date, const char* separator) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%s%02u%s%02u", static_cast<int>(date.year()), separator,
                  static_cast<unsigned>(date.month()), separator, static_cast<unsigned>(date.day()));
    return text;
}

int toNumber(std::chrono::year_month_day date) {
    return static_cast<int>(date.year()) * kYearFactor +
           static_cast<int>(static_cast<unsigned>(date.month())) * kMonthFactor +
           static_cast<int>(static_cast<unsigned>(date.day()));
}

std::chrono::year_month_day fromNumber(int number) {
    // Zero and negatives give month 0 and day 0, so the result is not ok().
    if (number <= 0)
        return {};
    // 20240315 splits into 20240315 / 10000 = 2024, 202403 % 100 = 3 and 20240315 % 100 = 15.
    return std::chrono::year{number / kYearFactor} /
           std::chrono::month{static_cast<unsigned>(number / kMonthFactor % kMonthFactor)} /
           std::chrono::day{static_cast<unsigned>(number % kMonthFactor)};
}

int numberOfText(const std::string& text) {
    const auto piece = [&text](std::size_t at, std::size_t length) {
        // substr throws when it starts past the end, so the text needs at least six characters.
        return std::atoi(text.substr(at, length).c_str());
    };
    return piece(0, 4) * kYearFactor + piece(4, 2) * kMonthFactor + piece(6, 2);
}

} // namespace civil
