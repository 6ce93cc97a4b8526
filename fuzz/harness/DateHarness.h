#pragma once

// The checks a date or time from an answer goes through (a study's dates from the image server,
// a DICOM file or a DICOMweb server): the first byte chooses the display settings (bits 0 to 2
// the date kind, 6 and 7 included, which behave as 0; bit 3 the 12-hour clock; bits 4 to 7 the
// age units), the rest is a later date and a birth date, split at the first NUL (without one the
// text is both). Whatever the texts, the quick forms must give what the plain ones give, an age
// must be a count and an allowed unit, and every real date and time shown must read back.

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/text/DateUtil.h"

namespace fuzzharness {

/// The display settings the first byte chooses, set for the process.
struct DateSettings {
    int kind = 0;
    bool amPm = false;
    std::array<bool, 4> units{}; ///< year, month, week, day

    explicit DateSettings(std::uint8_t selector)
        : kind(selector & 7), amPm((selector & 8) != 0), units{(selector & 16) != 0, (selector & 32) != 0,
                                                               (selector & 64) != 0, (selector & 128) != 0} {
        util::setDateFormat(kind);
        util::setAmPm(amPm);
        util::setAgeUnits(units[0], units[1], units[2], units[3]);
    }
    /// The kind the conversions use: kinds outside 0 to 5 behave as 0.
    int shownKind() const { return kind <= 5 ? kind : 0; }
};

/// An age as calcAge writes it: three digits or more and one of the units allowed.
inline bool isAgeText(std::string_view age, const DateSettings& settings) {
    if (age.empty())
        return true;
    if (age.size() < 4)
        return false;
    const std::string_view units = "YMWD";
    const std::size_t unit = units.find(age.back());
    if (unit == std::string_view::npos || !settings.units[unit])
        return false;
    return age.substr(0, age.size() - 1).find_first_not_of("0123456789") == std::string_view::npos;
}

/// 0 when the quick forms agree with the plain ones, else the number of the check that failed.
inline int checkQuickForms(const std::string& later, const std::string& birth, const DateSettings& settings) {
    util::ShownText shown;
    if (util::showDate(later, shown) != util::convertDate(later, true))
        return 1;
    if (util::showTime(later, shown) != util::convertTime(later, true))
        return 2;
    char room[util::kShownRoom];
    if (const std::size_t n = util::showDateInto(later, room); n != util::kNotShownInto && n > sizeof room)
        return 3;
    // Two dates read give through the read parts the age the texts give.
    const std::string age = util::calcAge(later, birth);
    if (!isAgeText(age, settings))
        return 4;
    util::DateParts laterParts;
    util::DateParts birthParts;
    if (util::readDateParts(later, laterParts) && util::readDateParts(birth, birthParts)) {
        util::AgeText ageText;
        if (util::showAge(laterParts, birthParts, ageText) != age)
            return 5;
    } else if (!age.empty()) {
        return 6;
    }
    unsigned number = 0;
    if (util::readEightDigitNumber(later, number)) {
        unsigned plain = 0;
        const auto read = std::from_chars(later.data(), later.data() + later.size(), plain);
        if (later.size() != 8 || read.ptr != later.data() + 8 || plain != number)
            return 7;
    }
    return 0;
}

/// 0 when a real date and time of the texts, shown in the kind chosen, reads back as stored.
inline int checkShownReadsBack(const std::string& text, const DateSettings& settings) {
    // formatDateTime shows the first "YYYY-MM-DD hh:mm:ss" of the text when it is a real one.
    const std::string shown = util::formatDateTime(text);
    if (shown.empty())
        return 0;
    // Where that text begins: the first place whose 19 characters show.
    std::size_t at = 0;
    while (at + 19 <= text.size() && util::formatDateTime(text.substr(at, 19)).empty())
        ++at;
    if (at + 19 > text.size() || util::formatDateTime(text.substr(at, 19)) != shown)
        return 10;
    const std::string stored = text.substr(at, 4) + text.substr(at + 5, 2) + text.substr(at + 8, 2) +
                               text.substr(at + 11, 2) + text.substr(at + 14, 2) + text.substr(at + 17, 2);
    if (util::parseDisplayDateTime(shown) != stored)
        return 11;
    // The date alone and the time alone come back the same way.
    const std::string date = stored.substr(0, 8);
    const std::string time = stored.substr(8);
    const std::string shownDate = util::convertDate(date, true);
    const int kind = settings.shownKind();
    const std::string dateBack = kind >= 3   ? util::parseEnglishDateTime(shownDate, kind)
                                 : kind == 2 ? util::parseDisplayDateTime(shownDate)
                                             : util::convertDate(shownDate, false);
    if (dateBack != date)
        return 12;
    const std::string shownTime = util::convertTime(time, true);
    const std::string timeBack =
        settings.amPm ? util::parseDisplayTime(shownTime) : util::convertTime(shownTime, false);
    return timeBack == time ? 0 : 13;
}

/// 0 when every check held.
inline int runDateInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const DateSettings settings(data[0]);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = rest.find('\0');
    const std::string later(rest.substr(0, split));
    const std::string birth(split == std::string_view::npos ? rest : rest.substr(split + 1));
    if (const int failed = checkQuickForms(later, birth, settings))
        return failed;
    // The other readers of answers' dates and times only have to hold up.
    util::removeDateSeparators(later);
    util::normalizeTime(later);
    util::parseDisplayDateTime(later);
    util::parseEnglishDateTime(later, 3 + data[0] % 3);
    util::toDicomTime(later);
    return checkShownReadsBack(later, settings);
}

} // namespace fuzzharness
