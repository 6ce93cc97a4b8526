#pragma once

#include <chrono>
#include <string>

/// A date of a search condition with its status, in place of an OLE date. Conditions carry no
/// time of day, so two dates "less than half a second apart" are the same day.
struct ConditionDate {
    enum Status { Valid, Invalid, Null };
    Status status = Null;
    std::chrono::year_month_day date{};

    static ConditionDate of(int year, unsigned month, unsigned day) {
        return {Valid, std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{month},
                                                   std::chrono::day{day}}};
    }
    bool isValid() const { return status == Valid && date.ok(); }
    /// "yyyymmdd".
    std::string text() const;

    /// The DICOM date matching text of a first and a last date: a single day when both are the
    /// same, "from-to", "from-", "-to", or empty when neither is valid.
    static std::string rangeText(const ConditionDate& from, const ConditionDate& to);
};
