// The values a study makes at their first read: the shown birth date, the two ages and the
// shown entry date and time.
#include "records/study/StudyDeferredValues.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>
#include <utility>

#include "core/text/DateUtil.h"
#include "core/text/Numbers.h"
#include "records/study/StudyInfo.h"

namespace study_deferred_values {

/// The value in exactly width decimal digits, zero-padded (values here are never negative and
/// always fit).
char* putDigits(char* at, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10)
        at[i] = static_cast<char>('0' + value % 10);
    return at + width;
}

/// Today's local date. A list asks for the ages of many studies within the same second, so the
/// date is kept for the second it was read in.
const util::DateParts& today() {
    thread_local std::time_t madeAt = -1;
    thread_local util::DateParts date;
    const std::time_t now = std::time(nullptr);
    if (now != madeAt) {
        std::tm local{};
        localtime_r(&now, &local);
        date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
        madeAt = now;
    }
    return date;
}

/// The fields as a date-time when each is within its range and the date exists.
bool toDateTime(int y, int mo, int d, int h, int mi, int s, std::chrono::sys_seconds& when) {
    using namespace std::chrono;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (y < 100 || y > 9999 || mo < 1 || d < 1 || !date.ok() || h < 0 || h > 23 || mi < 0 || mi > 59 ||
        s < 0 || s > 59)
        return false;
    when = sys_days{date} + hours{h} + minutes{mi} + seconds{s};
    return true;
}

/// The fields of an entry date and time as read or made.
struct EntryFields {
    int year, month, day, hour, minute, second;
};

/// How many digits the fields of an entry date and time "YYYY-MM-DD hh:mm:ss" have.
constexpr std::size_t kEntryDigits = 14;
/// The bytes of the text an entry's fields are read from: three words, at these places (the
/// last one overlaps the one before), each with the bytes that hold digits marked.
constexpr std::size_t kEntryWordAt[] = {0, 8, 11};
constexpr std::uint64_t kEntryDigitBytes[] = {0x00FFFF00FFFFFFFFu, 0xFFFF00FFFF00FFFFu, 0xFFFF00FFFF00FFFFu};

/// Whether every field of the text (at least 19 characters) is plain digits; they are copied
/// into digits as YYYYMMDDhhmmss. The separators' places read as '0' for the test, which takes
/// eight bytes at once (a byte outside '0' to '9' sets a high bit in one of the sums; no sum of
/// digits carries from one byte into the next).
bool entryDigits(std::string_view text, char (&digits)[kEntryDigits]) {
    constexpr std::uint64_t kZeros = 0x3030303030303030u;
    constexpr std::uint64_t kPastNine = 0x4646464646464646u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::uint64_t notDigit = 0;
    for (std::size_t i = 0; i < std::size(kEntryWordAt); ++i) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + kEntryWordAt[i], sizeof word);
        word = (word & kEntryDigitBytes[i]) | (kZeros & ~kEntryDigitBytes[i]);
        notDigit |= ((word - kZeros) | (word + kPastNine)) & kHighBits;
    }
    // YYYY MM DD hh mm ss from their places 0, 5, 8, 11, 14 and 17.
    std::memcpy(digits, text.data(), 4);
    std::memcpy(digits + 4, text.data() + 5, 2);
    std::memcpy(digits + 6, text.data() + 8, 2);
    std::memcpy(digits + 8, text.data() + 11, 2);
    std::memcpy(digits + 10, text.data() + 14, 2);
    std::memcpy(digits + 12, text.data() + 17, 2);
    return notDigit == 0;
}

int entryDigitsValue(const char* digits, std::size_t count) {
    int value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value * 10 + (digits[i] - '0');
    return value;
}

/// The fields of plain digits YYYYMMDDhhmmss.
EntryFields entryFieldsOf(const char (&digits)[kEntryDigits]) {
    return {entryDigitsValue(digits, 4),      entryDigitsValue(digits + 4, 2),
            entryDigitsValue(digits + 6, 2),  entryDigitsValue(digits + 8, 2),
            entryDigitsValue(digits + 10, 2), entryDigitsValue(digits + 12, 2)};
}

/// A field that is not plain digits, read as a leading number.
int entryLeadingField(std::string_view text, std::size_t at, std::size_t length) {
    return static_cast<int>(util::readLeadingNumber<long long>(text.substr(at, length)));
}

/// The shown form of a valid entry date and time, built without a format call: every study
/// read carries one. digits holds the fields as YYYYMMDDhhmmss when they were read from plain
/// digits (they then are their own zero-padded form), else it is empty and they are put
/// together from the numbers. The year of a valid date has at most four digits.
std::size_t showEntry(const EntryFields& at, std::string_view digits, char* room) {
    constexpr std::size_t kDateDigits = 8;
    constexpr std::size_t kTimeDigits = 6;
    char made[kDateDigits + kTimeDigits];
    if (digits.size() != sizeof made) {
        char* end = putDigits(made, at.year, 4);
        end = putDigits(end, at.month, 2);
        end = putDigits(end, at.day, 2);
        end = putDigits(end, at.hour, 2);
        end = putDigits(end, at.minute, 2);
        putDigits(end, at.second, 2);
        digits = std::string_view(made, sizeof made);
    }
    // Both parts in their usual forms.
    const std::size_t dateLength = util::showDateInto(digits.substr(0, kDateDigits), room);
    room[dateLength] = ' ';
    const std::size_t timeLength = util::showWholeTimeInto(digits.substr(kDateDigits), room + dateLength + 1);
    return dateLength + 1 + timeLength;
}

/// The shown birth date: the usual form made in room (kShownRoom bytes), any other in other.
std::string_view shownBirthday(std::string_view text, char* room, util::ShownText& other) {
    if (const std::size_t length = util::showDateInto(text, room); length != util::kNotShownInto)
        return {room, length};
    return util::showDate(text, other);
}

} // namespace study_deferred_values

std::size_t StudyDeferredValues::showEntryInto(std::string_view text, char* room, EntryTime& time) {
    using namespace std::chrono;
    using namespace study_deferred_values;
    if (text.size() >= 19) {
        // Every study read carries an entry date: plain digits are read as they are, anything
        // else as a leading number. A valid date shows the fields it was read from.
        char digits[kEntryDigits];
        const bool plain = entryDigits(text, digits);
        const EntryFields read =
            plain ? entryFieldsOf(digits)
                  : EntryFields{entryLeadingField(text, 0, 4),  entryLeadingField(text, 5, 2),
                                entryLeadingField(text, 8, 2),  entryLeadingField(text, 11, 2),
                                entryLeadingField(text, 14, 2), entryLeadingField(text, 17, 2)};
        time.when = {};
        time.valid =
            toDateTime(read.year, read.month, read.day, read.hour, read.minute, read.second, time.when);
        if (!time.valid)
            return 0;
        return showEntry(read, plain ? std::string_view(digits, kEntryDigits) : std::string_view(), room);
    }
    // Empty means now, a shorter text the zero date.
    time.when = text.empty() ? util::localNow() : sys_seconds{sys_days{year{1899} / December / 30}};
    time.valid = true;
    const sys_days day = floor<days>(time.when);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{time.when - day};
    return showEntry({static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                      static_cast<int>(static_cast<unsigned>(date.day())),
                      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                      static_cast<int>(clock.seconds().count())},
                     std::string_view(), room);
}

StudyDeferredValues* StudyDeferredValues::make(const StudyInfo& study, const SourcePlaces& places,
                                               StudyDeferredValues* earlier) {
    using namespace study_deferred_values;
    auto* values = new StudyDeferredValues();
    values->m_earlier = earlier;
    values->m_sourcePlaces = places;
    const std::string_view birthDate = study.getValue(StudyColumn::BirthDateReceived);
    const std::string_view entryText = study.getValue(StudyColumn::EntryDateText);

    // One birth date serves both ages; the dates are real ones, those read here and today.
    char birthdayRoom[util::kShownRoom];
    util::ShownText otherBirthday;
    const std::string_view birthday = shownBirthday(birthDate, birthdayRoom, otherBirthday);
    char age[util::kAgeRoom];
    char ageToday[util::kAgeRoom];
    std::size_t ageLength = 0;
    std::size_t ageTodayLength = 0;
    if (util::DateParts birth; util::readDateParts(birthDate, birth)) {
        if (util::DateParts studyDate;
            util::readDateParts(study.getValue(StudyColumn::StudyDateReceived), studyDate))
            ageLength = util::showAgeOfRealDatesInto(studyDate, birth, age);
        ageTodayLength = util::showAgeOfRealDatesInto(today(), birth, ageToday);
    }
    // A study without an entry text keeps the entry it was given (StudyInfo::setEntryDate).
    char entry[kEntryRoom];
    const std::size_t entryLength =
        entryText.empty() ? 0 : showEntryInto(entryText, entry, values->m_entryTime);
    values->keepTexts({birthday, {age, ageLength}, {ageToday, ageTodayLength}, {entry, entryLength}});
    return values;
}

void StudyDeferredValues::keepTexts(const std::string_view (&texts)[kValueCount]) {
    std::size_t total = 0;
    for (const std::string_view text : texts)
        total += text.size() + 1;
    char* at = m_bytes;
    if (total > kBytes) {
        m_longBytes.assign(total, '\0');
        at = m_longBytes.data();
    }
    for (unsigned i = 0; i < kValueCount; ++i) {
        std::copy(texts[i].begin(), texts[i].end(), at);
        at[texts[i].size()] = '\0';
        m_texts[i] = ColumnText(at, texts[i].size());
        at += texts[i].size() + 1;
    }
}

StudyDeferredValues* StudyDeferredValues::copy() const {
    auto* values = new StudyDeferredValues();
    values->m_sourcePlaces = m_sourcePlaces;
    values->m_entryTime = m_entryTime;
    values->m_retired = m_retired;
    std::string_view texts[kValueCount];
    for (unsigned i = 0; i < kValueCount; ++i)
        texts[i] = m_texts[i];
    values->keepTexts(texts);
    return values;
}

void StudyDeferredValues::destroy(StudyDeferredValues* values) {
    while (values != nullptr)
        delete std::exchange(values, values->m_earlier);
}

void StudyDeferredValues::destroyAlone(StudyDeferredValues* values) {
    delete values;
}
