/*
 * Converts dates and times between compact digit texts and the form shown to the user, parses
 * shown texts back, and works out ages as a count with a unit letter. Going to display, the length
 * of the text decides the path: the usual lengths are written straight into a byte buffer by
 * writeShownDate and writeShownTime, and other lengths are handled by string code. Going back, the
 * current date kind picks a parser that cuts the text at fixed positions, so a text must be parsed
 * under the kind it was shown with. Ages pass through DateParts, which must hold real dates before
 * any arithmetic is done on them. The settings are independent atomics, loaded anew by the
 * conversions that need them.
 */
#include "core/text/DateUtil.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"
#include "platform/os/Utf8.h"

namespace util {
namespace {

// Written once by the start-up code, read by every conversion on any thread.
std::atomic<int> g_dateFormat{0};
std::atomic<bool> g_amPm{false};
// The four unit flags are stored and loaded one at a time, so a change made while ages are being
// computed could be seen in part. Set them before conversions begin.
std::atomic<bool> g_ageYear{true};
std::atomic<bool> g_ageMonth{true};
std::atomic<bool> g_ageWeek{false};
std::atomic<bool> g_ageDay{true};

// Two month tables: names are shown with a point but looked up without one, because
// parseEnglishDateTime removes the point first. "May" is the same in both.
const char* const kDisplayMonths[] = {"Jan.", "Feb.", "Mar.", "Apr.", "May",  "Jun.",
                                      "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};
const char* const kParseMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Each mark takes three bytes in UTF-8. The Japanese parser derives its offsets from these sizes,
// and removeDateSeparators compares whole characters with them.
const std::string kYearMark = "\xE5\xB9\xB4";  // 年
const std::string kMonthMark = "\xE6\x9C\x88"; // 月
const std::string kDayMark = "\xE6\x97\xA5";   // 日

// The setting is stored unchecked, so the range is enforced here. Code that reads g_dateFormat
// directly would have to cope with kinds outside 0 to 5.
int currentKind() {
    const int kind = g_dateFormat.load(std::memory_order_relaxed);
    return kind >= 0 && kind <= 5 ? kind : 0;
}

bool isEnglishKind(int kind) {
    return kind >= 3 && kind <= 5;
}

int leadingInt(const std::string& text) {
    return readLeadingNumber<int>(text);
}

double leadingDouble(const std::string& text) {
    return readLeadingNumber<double>(text);
}

// Gives an empty text for a position past the end, where substr alone would throw
// std::out_of_range.
std::string middle(const std::string& text, std::size_t pos, std::size_t count = std::string::npos) {
    return pos < text.size() ? text.substr(pos, count) : std::string();
}

std::string compactDate(int year, int month, int day) {
    // Room for three ints of any value: at most 11 characters each, plus the terminator. The
    // widths in the format are minimums, so an oversized part makes the text longer and is not
    // cut.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", year, month, day);
    return buffer;
}

std::string compactTime(int hour, int minute, int second) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d%02d%02d", hour, minute, second);
    return buffer;
}

// "%03lld" and the unit letter, as printf would write them, into out (room for AgeText::bytes);
// each study derives two ages.
std::size_t writeAgeText(long long count, char unit, char* out) {
    // The return value is the length. Only this branch leaves a terminating zero in out; the
    // others write just the characters, so callers must go by the length.
    if (count < 0)
        return static_cast<std::size_t>(std::snprintf(out, sizeof(AgeText::bytes), "%03lld%c", count, unit));
    constexpr long long kThreeDigits = 1000;
    if (count < kThreeDigits) { // nearly every age: three digits and the unit
        // 45 with 'Y' gives '0', '4', '5', 'Y': 45 / 100 is 0, 45 / 10 % 10 is 4 and 45 % 10 is 5.
        const auto value = static_cast<int>(count);
        out[0] = static_cast<char>('0' + value / 100);
        out[1] = static_cast<char>('0' + value / 10 % 10);
        out[2] = static_cast<char>('0' + value % 10);
        out[3] = unit;
        return 4;
    }
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    const std::size_t length = static_cast<std::size_t>(end - digits);
    const std::size_t padding = length < 3 ? 3 - length : 0;
    std::memset(out, '0', padding);
    std::memcpy(out + padding, digits, length);
    out[padding + length] = unit;
    return padding + length + 1;
}

// Both letters must have the same case: "PM" and "pm" count, "Pm" does not. parseDisplayTime
// relies on this when it looks at the last letter to know the case of the one before.
bool endsWithAmPm(std::string_view text) {
    if (text.size() < 2) {
        return false;
    }
    const std::string_view suffix = text.substr(text.size() - 2);
    return suffix == "AM" || suffix == "am" || suffix == "PM" || suffix == "pm";
}

// A calendar date the program accepts: a real Gregorian date in the years 100 to 9999.
// Inline, as the two below: every study read checks and shows its dates through them.
[[gnu::always_inline]] inline bool isRealDate(const DateParts& date) {
    static const int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes the table below, so this test has to stay first.
    if (date.year < 100 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1)
        return false;
    // 2024 and 2000 are leap years, 1900 is not: it divides by 100 but not by 400.
    const bool leap = date.year % 4 == 0 && (date.year % 100 != 0 || date.year % 400 == 0);
    return date.day <= kDaysInMonth[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
}

// Needs a real date: the day count of an impossible one, such as 30 February, is unspecified by
// the standard library.
std::chrono::sys_days toSysDays(const DateParts& date) {
    return std::chrono::sys_days(std::chrono::year(date.year) /
                                 std::chrono::month(static_cast<unsigned>(date.month)) /
                                 std::chrono::day(static_cast<unsigned>(date.day)));
}

// Strict order by year, then month, then day; equal dates are not before each other, which is why
// a birth on the later date gives no age.
bool isBefore(const DateParts& a, const DateParts& b) {
    if (a.year != b.year)
        return a.year < b.year;
    return a.month != b.month ? a.month < b.month : a.day < b.day;
}

// Reads YYYYMMDD from the first eight characters when all eight are digits, checked at once (a
// byte outside '0' to '9' sets a high bit in one of the sums); false for any other byte.
[[gnu::always_inline]] inline bool readEightDigits(std::string_view text, DateParts& date) {
    // Copies eight bytes without looking at the length, so the caller must have made sure that the
    // text holds at least eight characters.
    std::uint64_t word = 0;
    std::memcpy(&word, text.data(), sizeof word);
    constexpr std::uint64_t kZeros = 0x3030303030303030u;
    constexpr std::uint64_t kPastNine = 0x4646464646464646u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    // For '0' to '9' the difference is 0 to 9 and the sum 0x76 to 0x7F, both without the high bit.
    // '/' (0x2F) borrows in the subtraction, and ':' (0x3A) reaches 0x80 in the addition.
    if ((((word - kZeros) | (word + kPastNine)) & kHighBits) != 0)
        return false;
    const auto digit = [&text](std::size_t at) { return text[at] - '0'; };
    date = {digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3), digit(4) * 10 + digit(5),
            digit(6) * 10 + digit(7)};
    return true;
}

// Reads YYYYMMDD from the first eight characters of a date text without separators.
bool readCompactDate(std::string_view text, DateParts& date) {
    // Protects the eight-byte copy in readEightDigits and the substr calls below. Characters after
    // the eighth are ignored. The date may already be overwritten when the result is false, so use
    // it only on true.
    if (text.size() < 8) {
        return false;
    }
    // A stored date is eight digits, read as they are; anything else as leading numbers.
    if (!readEightDigits(text, date)) {
        date = {readLeadingNumber<int>(text.substr(0, 4)), readLeadingNumber<int>(text.substr(4, 2)),
                readLeadingNumber<int>(text.substr(6, 2))};
    }
    return isRealDate(date);
}

// A coarse test on single bytes: it accepts any byte of a multibyte character, not just those of
// the three marks. A false hit only costs the slower walk in removeDateSeparators, which compares
// whole characters and keeps the others.
bool isDateSeparatorByte(char c) {
    return c == '/' || c == '.' || c == '-' || static_cast<unsigned char>(c) >= 0x80;
}

// A plain loop: every study reads two or three dates through here.
bool hasDateSeparator(std::string_view text) {
    for (const char c : text) {
        if (isDateSeparatorByte(c)) {
            return true;
        }
    }
    return false;
}

// readCompactDate of the text freed of its separators; a stored date, which has none, is read
// where it lies.
bool readDateWithoutSeparators(std::string_view text, DateParts& date) {
    // The stored form, eight digits, holds no separator: read where it lies.
    if (text.size() == 8 && readEightDigits(text, date))
        return isRealDate(date);
    if (!hasDateSeparator(text)) {
        return readCompactDate(text, date);
    }
    // "2024-03-05" becomes "20240305" here and is then read by position. The temporary string
    // lives until the call returns, which is long enough because the date is copied out as
    // numbers.
    return readCompactDate(removeDateSeparators(std::string(text)), date);
}

// Finds "dddd-dd-dd dd:dd:dd" anywhere in the text; pos receives where it starts.
bool findDateTimePattern(const std::string& text, std::size_t& pos) {
    static const char kPattern[] = "dddd-dd-dd dd:dd:dd";
    constexpr std::size_t kLength = sizeof kPattern - 1;
    // Adding to pos, instead of subtracting the pattern length from the size, keeps the unsigned
    // arithmetic from wrapping on a text shorter than 19 characters. After a failed search pos
    // holds no match and must not be used.
    for (pos = 0; pos + kLength <= text.size(); ++pos) {
        std::size_t i = 0;
        for (; i < kLength; ++i) {
            const char c = text[pos + i];
            const bool fits = kPattern[i] == 'd' ? (c >= '0' && c <= '9') : c == kPattern[i];
            if (!fits) {
                break;
            }
        }
        if (i == kLength) {
            return true;
        }
    }
    return false;
}

// The usual date forms are put together a word at a time, in memory order.
static_assert(std::endian::native == std::endian::little);

// A date of eight characters YYYYMMDD as shown, written into out (room for ShownText::bytes).
std::size_t writeShownDate(std::string_view text, char* out) {
    // Needs exactly the eight characters its callers check for, but does not test that they are
    // digits: they are moved as they are.
    const int kind = currentKind();
    if (kind == 0 || kind == 1) {
        // YYYY, the separator, MM, the separator, DD: the first eight bytes put together in one
        // word (bytes in memory order, the lowest first), the day after them.
        const std::uint64_t separator = kind == 0 ? '/' : '.';
        std::uint64_t digits = 0;
        std::memcpy(&digits, text.data(), sizeof digits);
        // For "20240305" the low four bytes stay "2024", the separator goes to byte 4, "03" moves
        // from bytes 4 and 5 to bytes 5 and 6, and a second separator fills byte 7. The separator
        // is a 64-bit value so that the shift by 56 is valid.
        const std::uint64_t front =
            (digits & 0xFFFFFFFFu) | separator << 32 | (digits >> 32 & 0xFFFFu) << 40 | separator << 56;
        std::memcpy(out, &front, sizeof front);
        std::memcpy(out + sizeof front, text.data() + 6, 2);
        return sizeof front + 2;
    }
    // Seventeen bytes in all: eight digits and three marks of three bytes, within the 24 of
    // ShownText::bytes.
    if (kind == 2) {
        char* at = out;
        const auto put = [&at](std::string_view part) {
            std::memcpy(at, part.data(), part.size());
            at += part.size();
        };
        for (const std::string_view part :
             {text.substr(0, 4), std::string_view(kYearMark), text.substr(4, 2), std::string_view(kMonthMark),
              text.substr(6, 2), std::string_view(kDayMark)})
            put(part);
        return static_cast<std::size_t>(at - out);
    }
    // At most a month name, a day and a year with two blanks.
    const std::string shown = formatEnglishDate(
        std::string(text.substr(0, 4)), std::string(text.substr(4, 2)), std::string(text.substr(6, 2)), kind);
    // A month outside 1 to 12 leaves shown empty, so the length returned is 0. That means shown as
    // nothing, and differs from kNotShownInto, which sends the caller to the string code.
    std::memcpy(out, shown.data(), shown.size());
    return shown.size();
}

std::string dateToDisplay(const std::string& text) {
    const int kind = currentKind();
    const std::size_t n = text.size();
    if (n == 8) {
        char shown[sizeof(ShownText::bytes)];
        return std::string(shown, writeShownDate(text, shown));
    }
    if (kind == 0 || kind == 1) {
        if (n == 10) {
            std::string display = text;
            // Ten characters are taken as a date with separators at positions 4 and 7, whatever
            // they are: "2024-03-05" becomes "2024/03/05" for kind 0. The digits are not checked.
            display[4] = kind == 0 ? '/' : '.';
            display[7] = display[4];
            return display;
        }
        return text;
    }
    if (kind == 2) {
        if (n != 10) {
            return text;
        }
        std::string display;
        display.reserve(8 + kYearMark.size() + kMonthMark.size() + kDayMark.size());
        // The parts are taken from positions 0, 5 and 8, which skips the single-byte separators of
        // the ten-character form.
        display.append(text, 0, 4).append(kYearMark).append(text, 5, 2).append(kMonthMark);
        display.append(text, 8, 2).append(kDayMark);
        return display;
    }
    if (n == 10) {
        return formatEnglishDate(text.substr(0, 4), text.substr(5, 2), text.substr(8, 2), kind);
    }
    // Partial dates are formatted only in the English kinds; the kinds above return them
    // unchanged. "2024" has no month and so gives the year alone. The length tests keep substr
    // from starting past the end.
    if (n >= 4 && n < 8) {
        return formatEnglishDate(text.substr(0, 4), n > 4 ? text.substr(4, 2) : "",
                                 n > 6 ? text.substr(6, 2) : "", kind);
    }
    // Other lengths show as nothing in the English kinds, whereas kinds 0 to 2 return the text
    // itself.
    return std::string();
}

std::string dateToStored(const std::string& text) {
    std::vector<std::string> parts;
    split(parts, text, "/");
    if (parts.size() == 1) {
        split(parts, text, ".");
    }
    if (parts.size() != 3) {
        return text;
    }
    // Reading the parts as numbers and padding them again accepts single digits: "2024/3/5"
    // becomes "20240305". The result is not checked to be a real date.
    return compactDate(leadingInt(parts[0]), leadingInt(parts[1]), leadingInt(parts[2]));
}

// A time of four, six or eight characters (HHMM, HHMMSS, HH?MM?SS) as shown, written into out.
std::size_t writeShownTime(std::string_view time, char* out) {
    // Callers must pass a length of 4, 6 or 8, since every offset below depends on it. With eight
    // characters the ones at positions 2 and 5 are skipped and replaced by colons.
    const std::size_t n = time.size();
    std::memcpy(out, time.data(), 2);
    out[2] = ':';
    std::memcpy(out + 3, time.data() + (n == 8 ? 3 : 2), 2);
    out[5] = ':';
    if (n == 4)
        std::memcpy(out + 6, "00", 2);
    else
        std::memcpy(out + 6, time.data() + (n == 8 ? 6 : 4), 2);
    if (!g_amPm.load(std::memory_order_relaxed))
        return 8;
    // With 12-hour times "133005" becomes "01:30:05PM". Hour 12 stays 12 with PM and hour 00 stays
    // 00 with AM; parseDisplayTime turns both back into the same hour.
    const int hour = readLeadingNumber<int>(time.substr(0, 2));
    if (hour > 12) { // hour is at most 99: two digits for two
        out[0] = static_cast<char>('0' + (hour - 12) / 10);
        out[1] = static_cast<char>('0' + (hour - 12) % 10);
    }
    std::memcpy(out + 8, hour < 12 ? "AM" : "PM", 2);
    return 10;
}

std::string timeToDisplay(const std::string& text) {
    std::string_view time(text);
    // The fraction is dropped before the length is measured, so "133005.123" counts as six
    // characters. Without a point, find gives npos and substr keeps the whole text.
    time = time.substr(0, time.find('.'));
    const std::size_t n = time.size();
    if (n == 4 || n == 6 || n == 8) {
        char shown[sizeof(ShownText::bytes)];
        return std::string(shown, writeShownTime(time, shown));
    }
    // Any other length as it is, but for the hour of a 12-hour time.
    std::string kept(time);
    if (n >= 2 && g_amPm.load(std::memory_order_relaxed)) {
        const int hour = leadingInt(kept.substr(0, 2));
        if (hour > 12) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%02d", hour - 12);
            kept.replace(0, 2, buffer); // two digits for two: the length stays
        }
    }
    return kept;
}

std::string timeToStored(const std::string& text) {
    std::vector<std::string> parts;
    split(parts, text, ":");
    if (parts.size() != 3) {
        return text;
    }
    return compactTime(leadingInt(parts[0]), leadingInt(parts[1]), leadingInt(parts[2]));
}

// Kind 2 keeps the positions of the Japanese form YYYY年MM月DD日 hh:mm:ss, each mark being one
// multibyte character.
std::string parseJapaneseDateTime(const std::string& text) {
    // With three-byte marks the month starts at byte 7, the day at 12, and the date ends at 17.
    // The time starts at 18, after the blank. All of these are byte offsets, not character counts.
    const std::size_t monthAt = 4 + kYearMark.size();
    const std::size_t dayAt = monthAt + 2 + kMonthMark.size();
    const std::size_t dateLength = dayAt + 2 + kDayMark.size();
    if (text.size() >= dayAt + 1) {
        const std::string time =
            text.size() > dateLength ? parseDisplayTime(middle(text, dateLength + 1)) : "";
        return text.substr(0, 4) + text.substr(monthAt, 2) + text.substr(dayAt, 2) + time;
    }
    // Too short to reach the day, so the text is taken as a time alone; fewer than two characters
    // come back unchanged.
    return text.size() >= 2 ? parseDisplayTime(text) : text;
}

std::string parseNumericDateTime(std::string_view text) {
    // The suffix is left out of the count so that a time such as "01:30:05PM", ten characters
    // long, is not mistaken for a date. The suffix stays in the text, because parseDisplayTime
    // needs it.
    const std::size_t n = text.size() - (endsWithAmPm(text) ? 2 : 0);
    if (n > 9) {
        std::string key;
        key.reserve(14);
        // Positions 4 and 7 are skipped without a look, so any one-byte separator will do. The
        // time starts at 11, after the blank at position 10.
        key.append(text.substr(0, 4)).append(text.substr(5, 2)).append(text.substr(8, 2));
        if (n > 10)
            key += parseDisplayTime(text.substr(11));
        return key;
    }
    return n >= 2 ? parseDisplayTime(text) : std::string(text);
}

// The age at the later date in the units allowed, of two real dates, written into out; nothing
// unless the later date is after the birth.
[[gnu::always_inline]] inline std::size_t writeAgeBetween(const DateParts& later, const DateParts& birth,
                                                          bool year, bool month, bool week, bool day,
                                                          char* out) {
    // Both dates must be real. Past this test the later date is strictly after the birth, so the
    // counts below cannot be negative.
    if (!isBefore(birth, later))
        return 0;
    const int yearsApart = later.year - birth.year;
    const bool dayNotReached = birth.day > later.day;

    int years = yearsApart;
    // A year counts only once the birthday is reached: from 2000-05-20 to 2024-05-10 the
    // difference of 24 drops to 23, giving "023Y".
    if (birth.month > later.month || (birth.month == later.month && dayNotReached))
        --years;
    // The pattern for every unit: use it when its count is above zero, or when no smaller unit is
    // allowed. A zero count therefore appears only in the last unit left, for example "000Y" when
    // only years are allowed.
    if (year && (years > 0 || (!month && !week && !day)))
        return writeAgeText(years, 'Y', out);
    // From 2023-12-20 to 2024-02-10 this is 12 + 2 - 12 - 1 = 1, giving "001M", while the year
    // count above is 0.
    const int months = yearsApart * 12 + later.month - birth.month - (dayNotReached ? 1 : 0);
    if (month && (months > 0 || (!week && !day)))
        return writeAgeText(months, 'M', out);
    // From 2024-01-25 to 2024-02-10 there are 16 days and no full month: "002W" when weeks are
    // allowed, otherwise "016D".
    const long long days = (toSysDays(later) - toSysDays(birth)).count();
    if (week && (days >= 7 || !day))
        return writeAgeText(days / 7, 'W', out);
    // The day flag can be false here only when no unit at all is allowed; the result is then
    // empty.
    return day ? writeAgeText(days, 'D', out) : 0;
}

std::string ageBetween(const DateParts& later, const DateParts& birth, bool year, bool month, bool week,
                       bool day) {
    char text[sizeof(AgeText::bytes)];
    return std::string(text, writeAgeBetween(later, birth, year, month, week, day, text));
}

} // namespace

void setDateFormat(int kind) {
    // Relaxed order is enough for all the settings, because each is a value of its own and no
    // other data is published through it.
    g_dateFormat.store(kind, std::memory_order_relaxed);
}

void setAmPm(bool twelveHour) {
    g_amPm.store(twelveHour, std::memory_order_relaxed);
}

void setAgeUnits(bool year, bool month, bool week, bool day) {
    g_ageYear.store(year, std::memory_order_relaxed);
    g_ageMonth.store(month, std::memory_order_relaxed);
    g_ageWeek.store(week, std::memory_order_relaxed);
    g_ageDay.store(day, std::memory_order_relaxed);
}

int dateFormatFromSetting(const std::string& value) {
    // The position in this list plus one is the kind, so the order must not change. The comparison
    // is exact, including case.
    const char* const names[] = {"dot", "japan", "english", "english2", "english3"};
    for (int i = 0; i < 5; ++i) {
        if (value == names[i]) {
            return i + 1;
        }
    }
    return 0;
}

std::string convertDate(const std::string& text, bool toDisplay) {
    return toDisplay ? dateToDisplay(text) : dateToStored(text);
}

std::string removeDateSeparators(const std::string& text) {
    // Every separator is '/', '.', '-' or a multibyte mark: a text without those bytes (a
    // stored date) comes back as it is, without walking it character by character.
    if (!hasDateSeparator(text)) {
        return text;
    }
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = platform::utf8CharLength(text, pos);
        // The length is cut to what remains, so a text ending in the middle of a multibyte
        // character is not read past its end. The loop moves on by the full length and relies on
        // that being at least one.
        const std::string_view character(text.data() + pos, std::min(length, text.size() - pos));
        const bool separator = character == "/" || character == "." || character == "-" ||
                               character == kYearMark || character == kMonthMark || character == kDayMark;
        if (!separator) {
            kept.append(character);
        }
        pos += length;
    }
    return kept;
}

std::string monthNumberToName(const std::string& month) {
    const int number = leadingInt(month);
    return number >= 1 && number <= 12 ? kDisplayMonths[number - 1] : "";
}

std::string monthNameToNumber(const std::string& name) {
    for (int i = 0; i < 12; ++i) {
        if (name == kParseMonths[i]) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "%02d", i + 1);
            return buffer;
        }
    }
    return std::string();
}

std::string formatEnglishDate(const std::string& year, const std::string& month, const std::string& day,
                              int kind) {
    // Tested before the name is looked up, because a missing month and an invalid one give
    // different results: the year alone or nothing.
    if (month.empty()) {
        return year;
    }
    const std::string name = monthNumberToName(month);
    if (name.empty()) {
        return std::string();
    }
    switch (kind) {
    case 3:
        return name + " " + day + " " + year;
    case 4:
        return year + " " + name + " " + day;
    case 5:
        return day + " " + name + " " + year;
    default:
        return std::string();
    }
}

std::string convertTime(const std::string& text, bool toDisplay) {
    return toDisplay ? timeToDisplay(text) : timeToStored(text);
}

std::size_t showDateInto(std::string_view text, char* room) {
    return text.size() == 8 ? writeShownDate(text, room) : kNotShownInto;
}

std::size_t showTimeInto(std::string_view text, char* room) {
    // A stored time is a few characters: looked through here rather than by a call.
    std::size_t n = 0;
    while (n < text.size() && text[n] != '.')
        ++n;
    return showWholeTimeInto(text.substr(0, n), room);
}

std::size_t showWholeTimeInto(std::string_view text, char* room) {
    // This length test is what makes the fixed offsets in writeShownTime valid; showTimeInto
    // relies on it after cutting off the fraction.
    const std::size_t n = text.size();
    return n == 4 || n == 6 || n == 8 ? writeShownTime(text, room) : kNotShownInto;
}

std::string_view showDate(std::string_view text, ShownText& out) {
    // The view points into out.bytes on this path and into out.other on the one below, so changing
    // either member can spoil a view already given out.
    if (const std::size_t length = showDateInto(text, out.bytes); length != kNotShownInto)
        return std::string_view(out.bytes, length);
    out.other = dateToDisplay(std::string(text));
    return out.other;
}

std::string_view showTime(std::string_view text, ShownText& out) {
    if (const std::size_t length = showTimeInto(text, out.bytes); length != kNotShownInto)
        return std::string_view(out.bytes, length);
    out.other = timeToDisplay(std::string(text));
    return out.other;
}

std::string parseDisplayTime(std::string_view text) {
    std::string time;
    // The text is cut at the first point, then colons and blanks are dropped, so "01:30:05 PM" and
    // "01:30:05PM" both become "013005PM".
    for (const char c : text.substr(0, text.find('.'))) {
        if (c != ':' && c != ' ') {
            time += c;
        }
    }
    if (endsWithAmPm(time)) {
        const bool pm = time.back() == 'M' ? time[time.size() - 2] == 'P' : time[time.size() - 2] == 'p';
        if (pm) {
            const int hour = leadingInt(time.substr(0, 2));
            // 12 PM is already hour 12, so only the other PM hours gain 12: "013005PM" becomes
            // "133005". An AM time just loses its suffix. The first two characters are replaced as
            // the hour, hence the need for two digits.
            if (hour != 12) {
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "%02d", hour + 12);
                time.replace(0, 2, buffer);
            }
        }
        time.resize(time.size() - 2);
    }
    // Missing minutes and seconds are filled with zeros: "13" becomes "130000" and "1330" becomes
    // "133000". Other lengths are left as they are.
    if (time.size() == 2) {
        time += "0000";
    } else if (time.size() == 4) {
        time += "00";
    }
    return time;
}

std::string toDicomTime(const std::string& text) {
    std::string time;
    for (const char c : text) {
        if (c != ':') {
            time += c;
        }
    }
    // "13:30:05" gives "133005.0". A time that already has a fraction is longer than six
    // characters and gets nothing added.
    return time.size() == 6 ? time + ".0" : time;
}

std::string normalizeTime(const std::string& text) {
    if (text.empty()) {
        return std::string();
    }
    const double value = leadingDouble(text);
    // Hours must fit an int; a larger or non-finite number is no time at all.
    if (!std::isfinite(value) || std::fabs(value) >= 1e13) {
        return std::string();
    }
    // For 133005.7 the hours are 13, the minutes floor(3005.7 / 100) = 30 and the seconds
    // trunc(5.7) = 5, giving "133005". The digits count from the right, so the number 1330 means
    // 13 minutes and 30 seconds.
    const double hours = std::floor(value / 10000);
    const double minutes = std::floor((value - hours * 10000) / 100);
    const double seconds = std::trunc(value - hours * 10000 - minutes * 100);
    return compactTime(static_cast<int>(hours), static_cast<int>(minutes), static_cast<int>(seconds));
}

double hhmmssToSeconds(double hhmmss) {
    // 133005.5 splits into 13, 30 and 5.5, which makes 46800 + 1800 + 5.5 = 48605.5 seconds.
    const double hours = std::floor(hhmmss / 10000);
    const double minutes = std::floor((hhmmss - hours * 10000) / 100);
    const double seconds = hhmmss - hours * 10000 - minutes * 100;
    return hours * 3600 + minutes * 60 + seconds;
}

std::string formatDateTime(const std::string& text) {
    std::size_t pos = 0;
    if (!findDateTimePattern(text, pos)) {
        return std::string();
    }
    const auto field = [&](std::size_t offset, std::size_t length) {
        return leadingInt(text.substr(pos + offset, length));
    };
    const int year = field(0, 4), month = field(5, 2), day = field(8, 2);
    const int hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
    // The fields consist of digits alone, so only upper limits need a test for the time. Only the
    // first match is judged: if it is no real date and time the result is empty, even if a good
    // one follows.
    if (!isRealDate({year, month, day}) || hour > 23 || minute > 59 || second > 59) {
        return std::string();
    }
    return convertDate(compactDate(year, month, day), true) + " " +
           convertTime(compactTime(hour, minute, second), true);
}

std::string formatDateTime(const char* text) {
    // A null pointer is turned into an empty text, which holds no match and so gives an empty
    // result.
    return formatDateTime(std::string(text != nullptr ? text : ""));
}

std::string parseDisplayDateTime(std::string_view text) {
    if (text.empty()) {
        return std::string();
    }
    // The kind is loaded once and passed on, so that the choice of parser and the positions it
    // uses agree.
    const int kind = currentKind();
    if (isEnglishKind(kind)) {
        return parseEnglishDateTime(std::string(text), kind);
    }
    return kind == 2 ? parseJapaneseDateTime(std::string(text)) : parseNumericDateTime(text);
}

std::string parseEnglishDateTime(const std::string& text, int kind) {
    if (!isEnglishKind(kind)) {
        return text;
    }
    std::string t = text;
    if (const std::size_t point = t.find('.'); point != std::string::npos) {
        t.erase(point, 1); // the point of the month name
    }
    const std::size_t n = t.size();
    std::string year, month, day;
    // Without the point every English form is 11 characters long: "Jan 05 2024", "2024 Jan 05" or
    // "05 Jan 2024". The offsets of each branch follow from that layout and need a two-digit day.
    if (n >= 11) {
        std::string name;
        if (kind == 3) {
            name = t.substr(0, 3), day = t.substr(4, 2), year = t.substr(7, 4);
        } else if (kind == 4) {
            year = t.substr(0, 4), name = t.substr(5, 3), day = t.substr(9, 2);
        } else {
            day = t.substr(0, 2), name = t.substr(3, 3), year = t.substr(7, 4);
        }
        month = monthNameToNumber(name);
        if (month.empty()) {
            return text;
        }
    }
    std::string time;
    if (n > 11) {
        // Position 11 is the blank between date and time. With two to ten characters there is no
        // date, so the whole text is read as a time and the date parts stay empty.
        time = parseDisplayTime(t.substr(12));
    } else if (n >= 2 && n <= 10) {
        time = parseDisplayTime(t);
    }
    return year + month + day + time;
}

bool readEightDigitNumber(std::string_view text, unsigned& value) {
    constexpr std::uint64_t kZeros = 0x3030303030303030u;
    constexpr std::uint64_t kPastNine = 0x4646464646464646u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::uint64_t word = 0;
    if (text.size() != sizeof word)
        return false;
    std::memcpy(&word, text.data(), sizeof word);
    if ((((word - kZeros) | (word + kPastNine)) & kHighBits) != 0)
        return false;
    // The digits a word at a time (the first in the lowest byte): pairs, then fours, then all.
    word -= kZeros;
    // Each even byte now holds a two-digit pair: for "20240305" they are 20, 24, 3 and 5. No byte
    // exceeds 99, so nothing carries into its neighbour.
    word = word * 10 + (word >> 8);
    constexpr std::uint64_t kPairs = 0x000000FF000000FFu;
    constexpr std::uint64_t kHigherPairs = 100 + (1000000ull << 32);
    constexpr std::uint64_t kLowerPairs = 1 + (10000ull << 32);
    // The multiplications collect the weighted pairs in the upper 32 bits: 20 * 1000000 + 3 * 100
    // from the first product and 24 * 10000 + 5 from the second, together 20240305. The lower
    // halves are too small to carry into them, and the shift drops them. This depends on the
    // little-endian order asserted above.
    word = ((word & kPairs) * kHigherPairs + (word >> 16 & kPairs) * kLowerPairs) >> 32;
    value = static_cast<unsigned>(word);
    return true;
}

bool readDateParts(std::string_view text, DateParts& date) {
    return readDateWithoutSeparators(text, date);
}

std::string calcAge(std::string_view laterDate, std::string_view birthDate) {
    return calcAgeWith(laterDate, birthDate, g_ageYear.load(std::memory_order_relaxed),
                       g_ageMonth.load(std::memory_order_relaxed), g_ageWeek.load(std::memory_order_relaxed),
                       g_ageDay.load(std::memory_order_relaxed));
}

std::string calcAge(const DateParts& later, const DateParts& birth) {
    AgeText age;
    return std::string(showAge(later, birth, age));
}

std::string_view showAge(const DateParts& later, const DateParts& birth, AgeText& out) {
    // When no age can be given the length is 0, so the view is empty and the bytes of out are left
    // unset.
    return std::string_view(out.bytes, showAgeInto(later, birth, out.bytes));
}

std::size_t showAgeInto(const DateParts& later, const DateParts& birth, char* room) {
    // Dates made by the caller are checked here; readDateParts gives only real ones.
    if (!isRealDate(later) || !isRealDate(birth))
        return 0;
    return showAgeOfRealDatesInto(later, birth, room);
}

// The caller answers for both dates being real: the day count goes through toSysDays, which has no
// meaning for an impossible date.
std::size_t showAgeOfRealDatesInto(const DateParts& later, const DateParts& birth, char* room) {
    return writeAgeBetween(
        later, birth, g_ageYear.load(std::memory_order_relaxed), g_ageMonth.load(std::memory_order_relaxed),
        g_ageWeek.load(std::memory_order_relaxed), g_ageDay.load(std::memory_order_relaxed), room);
}

std::string calcAgeWith(std::string_view laterDate, std::string_view birthDate, bool year, bool month,
                        bool week, bool day) {
    DateParts later;
    DateParts birth;
    // The birth date first: it is the one that is often missing.
    if (!readDateWithoutSeparators(birthDate, birth) || !readDateWithoutSeparators(laterDate, later))
        return std::string();
    return ageBetween(later, birth, year, month, week, day);
}

std::string trimLeadingZeros(const std::string& text) {
    // Blanks and zeros are removed in any mixture: " 007" gives "7", and "000" gives an empty
    // text, not "0".
    const std::size_t first = text.find_first_not_of(" 0");
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::chrono::sys_seconds localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    using namespace std::chrono;
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections. The result holds
    // local clock time in a type that normally means UTC, so compare it only with values built the
    // same way.
    const sys_days day = year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday;
    return day + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec};
}

} // namespace util
