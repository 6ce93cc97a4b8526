#pragma once

#include <chrono>
#include <string>

// Days of the search fields and the calendar: calendar dates counted in whole days
// (std::chrono::sys_days), never in seconds, and their two numeric forms.
namespace civil {

/// "%Y/%m/%d" with the separator "/", "%Y%m%d" with "".
std::string format(std::chrono::year_month_day date, const char* separator);
/// year x 10000 + month x 100 + day.
int toNumber(std::chrono::year_month_day date);
/// The date of such a number; not ok() when the number names no real day.
std::chrono::year_month_day fromNumber(int number);
/// The number of an eight-character "YYYYMMDD" text, each piece read as a decimal number
/// (a piece that is not one counts as 0).
int numberOfText(const std::string& text);

} // namespace civil
