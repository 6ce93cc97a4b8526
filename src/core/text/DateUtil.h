#pragma once

// Dates and times travel as YYYYMMDD and HHMMSS[.fraction]; these helpers turn them into the
// form the site chose for display and back, and compute DICOM age strings. The three display
// settings are written once at start-up (util::loadDateSettings) and read by every conversion.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace util {

/// Date display kinds: 0 YYYY/MM/DD, 1 YYYY.MM.DD, 2 YYYY年MM月DD日, 3 "Jan. DD YYYY",
/// 4 "YYYY Jan. DD", 5 "DD Jan. YYYY". Kinds outside 0 to 5 behave as 0.
void setDateFormat(int kind);
/// True for 12-hour times with an AM/PM suffix.
void setAmPm(bool twelveHour);
/// Which units an age may be given in.
void setAgeUnits(bool year, bool month, bool week, bool day);

/// The date kind of a "DATEFORMAT" setting value: "dot" 1, "japan" 2, "english" 3, "english2"
/// 4, "english3" 5, anything else ("normal" included) 0.
int dateFormatFromSetting(const std::string& value);

/// To display (toDisplay true): a stored date (YYYYMMDD, or YYYY-MM-DD-like ten characters)
/// in the current display kind. Back (false): a display date of kinds 0 and 1 as YYYYMMDD;
/// other texts come back unchanged.
std::string convertDate(const std::string& text, bool toDisplay);
/// The text without any "/", ".", "年", "月", "日" or "-".
std::string removeDateSeparators(const std::string& text);
/// "1" to "12" (read as an integer) to "Jan." ... "Dec." ("May" has no point); else empty.
std::string monthNumberToName(const std::string& month);
/// "Jan" ... "Dec" (exact case) to "01" ... "12"; else empty.
std::string monthNameToNumber(const std::string& name);
/// The display date of kinds 3 to 5; an empty month gives the year alone, a month outside 1 to
/// 12 or another kind the empty text.
std::string formatEnglishDate(const std::string& year, const std::string& month, const std::string& day,
                              int kind);

/// A date or time as shown, for callers that show many: the usual stored forms are built in
/// the bytes, any other in the text.
struct ShownText {
    char bytes[24];
    std::string other;
};
/// convertDate(text, true) as a view into out (valid while out is neither reused nor gone).
std::string_view showDate(std::string_view text, ShownText& out);
/// convertTime(text, true) the same way.
std::string_view showTime(std::string_view text, ShownText& out);
/// showDate and showTime into room of kShownRoom bytes, for the usual stored forms (a date of
/// eight characters; a time of four, six or eight before any fraction): the bytes written, or
/// kNotShownInto for any other text (showDate and showTime make those).
inline constexpr std::size_t kShownRoom = sizeof(ShownText::bytes);
inline constexpr std::size_t kNotShownInto = static_cast<std::size_t>(-1);
std::size_t showDateInto(std::string_view text, char* room);
std::size_t showTimeInto(std::string_view text, char* room);
/// showTimeInto of a time known to hold no fraction (digits read from a date and time).
std::size_t showWholeTimeInto(std::string_view text, char* room);

/// To display: HHMM or HHMMSS[.fraction] as HH:MM:SS, with the 12-hour suffix when set. Back:
/// H:M:S as HHMMSS; other texts come back unchanged.
std::string convertTime(const std::string& text, bool toDisplay);
/// A displayed time, with or without "AM"/"PM" (two-digit hour), as HHMMSS.
std::string parseDisplayTime(std::string_view text);
/// The text without ":"; ".0" appended when six characters remain.
std::string toDicomTime(const std::string& text);
/// HHMMSS[.fraction] read as a number, given back as HHMMSS with whole seconds; empty for an
/// empty text or a value too large to be a time.
std::string normalizeTime(const std::string& text);
/// Hours * 3600 + minutes * 60 + seconds of a number HHMMSS.fraction, the fraction kept.
double hhmmssToSeconds(double hhmmss);

/// The display form (date, blank, time) of the first "YYYY-MM-DD hh:mm:ss" in the text, or
/// empty when there is none or it is no real date and time.
std::string formatDateTime(const std::string& text);
std::string formatDateTime(const char* text);
/// A displayed date-time in the current kind as YYYYMMDD followed by HHMMSS.
std::string parseDisplayDateTime(std::string_view text);
/// The same for the English kinds 3 to 5; an unknown month name gives the text unchanged.
std::string parseEnglishDateTime(const std::string& text, int kind);

/// The number of eight digits (a stored date YYYYMMDD): false, and value unchanged, when the
/// text is not exactly eight characters '0' to '9'.
bool readEightDigitNumber(std::string_view text, unsigned& value);

/// A calendar date read from a stored one.
struct DateParts {
    int year = 0;
    int month = 0;
    int day = 0;
};
/// The date of a text as calcAge reads it: YYYYMMDD in its first eight characters once any
/// separators are dropped. False when that is no real date in the years 100 to 9999.
bool readDateParts(std::string_view text, DateParts& date);
/// calcAge of two dates already read (a study shows two ages of one birth date).
std::string calcAge(const DateParts& later, const DateParts& birth);
/// An age as shown, for callers that show many: "%03lld" and the unit letter.
struct AgeText {
    char bytes[32];
};
/// calcAge(later, birth) as a view into out (valid while out is neither reused nor gone).
std::string_view showAge(const DateParts& later, const DateParts& birth, AgeText& out);
/// The same into room of kAgeRoom bytes: the bytes written.
inline constexpr std::size_t kAgeRoom = sizeof(AgeText::bytes);
std::size_t showAgeInto(const DateParts& later, const DateParts& birth, char* room);
/// showAgeInto of two real dates (as readDateParts gives them), which it does not check again.
std::size_t showAgeOfRealDatesInto(const DateParts& later, const DateParts& birth, char* room);

/// The DICOM age string ("%03dY", "M", "W" or "D") of a birth date at a later date, in the
/// units allowed by the stored settings; empty when a date is not a real one or the later date
/// is not after the birth date.
std::string calcAge(std::string_view laterDate, std::string_view birthDate);
/// The same with the units given.
std::string calcAgeWith(std::string_view laterDate, std::string_view birthDate, bool year, bool month,
                        bool week, bool day);

/// The local civil time now, in the same seconds as the dates read from texts (no zone).
std::chrono::sys_seconds localNow();

/// The text from its first character that is neither a blank nor "0"; empty when there is none.
std::string trimLeadingZeros(const std::string& text);

} // namespace util
