// Where a study came from, and the display columns every source derives from the raw ones.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <string_view>

#include "core/i18n/MultibyteCtrl.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/text/DateUtil.h"
#include "core/text/Numbers.h"
#include "records/columns/RecordText.h"
#include "records/study/ModalityInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudySiteMaps.h"
#include "records/study/StudySourceNames.h"

namespace {

/// The judgement texts by state 1 to 4.
const unsigned kJudgementMessages[] = {918, 920, 921, 919};

template <typename Source> std::string sourceName(std::string (*name)(const Source&), const Source& source) {
    return name ? name(source) : std::string();
}

/// Sets the column to the non-empty texts of the columns first to last joined with ", ": a
/// single one is the column's own text, viewed where it lies (most studies name one physician);
/// more are put together first.
void setJoinedNonEmpty(StudyInfo& study, StudyColumn target, StudyColumn first, StudyColumn last) {
    // Most columns of the range are empty: they are passed over by their places alone.
    int column = columnIndex(first);
    const int end = columnIndex(last) + 1;
    while (column < end && study.columnsEmpty(column, 1))
        ++column;
    if (column == end) {
        study.setValue(target, std::string_view());
        return;
    }
    const int only = column;
    if (only + 1 == end || study.columnsEmpty(only + 1, end - only - 1)) {
        study.setValueSameAs(columnIndex(target), only);
        return;
    }
    std::string joined(study.getValue(only));
    for (column = only + 1; column < end; ++column) {
        if (const ColumnText text = study.getValue(column); !text.empty()) {
            joined += ", ";
            joined += text;
        }
    }
    study.setValue(target, joined);
}

/// The value in exactly width decimal digits, zero-padded (values here are never negative and
/// always fit).
char* putDigits(char* at, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10)
        at[i] = static_cast<char>('0' + value % 10);
    return at + width;
}

/// The local civil time now, kept in the same seconds as the dates read from the sources.
std::chrono::sys_seconds localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    using namespace std::chrono;
    const sys_days day = year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday;
    return day + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec};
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

/// Column 129 from a valid entry date and time, built without a format call: every study read
/// carries one. digits holds the fields as YYYYMMDDhhmmss when they were read from plain digits
/// (they then are their own zero-padded form), else it is empty and they are put together from
/// the numbers. The year of a valid date has at most four digits.
void showEntry(StudyInfo& study, const EntryFields& at, std::string_view digits) {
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
    // Both parts are in their usual forms, made where the record keeps the column.
    const int column = columnIndex(StudyColumn::Entry);
    char* const room = study.beginText(column, 2 * util::kShownRoom + 1);
    const std::size_t dateLength = util::showDateInto(digits.substr(0, kDateDigits), room);
    room[dateLength] = ' ';
    const std::size_t timeLength = util::showWholeTimeInto(digits.substr(kDateDigits), room + dateLength + 1);
    study.endText(column, room, dateLength + 1 + timeLength);
}

} // namespace

void StudyInfo::setRequester(ZubRequester* requester) {
    m_requester = requester;
    if (requester)
        setValue(StudyColumn::ServerName, sourceName(StudySourceNames::instance().requesterName, *requester));
}

void StudyInfo::setLocalDB(LocalDB* db) {
    m_localDb = db;
    setValue(StudyColumn::ServerName,
             db ? sourceName(StudySourceNames::instance().localDbName, *db) : std::string());
}

void StudyInfo::setSCPInfo(SCPInfo* peer) {
    m_scpInfo = peer;
    if (peer)
        setValue(StudyColumn::ServerName, sourceName(StudySourceNames::instance().peerName, *peer));
}

void StudyInfo::setDicomWeb(DicomWeb* server) {
    m_dicomWeb = server;
    if (server)
        setValue(StudyColumn::ServerName, sourceName(StudySourceNames::instance().dicomWebLabel, *server));
}

namespace {

StudyInfo::DicomWebSeriesOnlyRule g_dicomWebSeriesOnly = nullptr;

} // namespace

void StudyInfo::installDicomWebSeriesOnlyRule(DicomWebSeriesOnlyRule rule) {
    g_dicomWebSeriesOnly = rule;
}

bool StudyInfo::isDicomWebSeriesOnly() const {
    return getSourceKind() == kSourceDicomWeb && m_dicomWeb && g_dicomWebSeriesOnly &&
           g_dicomWebSeriesOnly(*m_dicomWeb);
}

void StudyInfo::setPatientName(const MultibyteCtrl& ctrl, const std::string& value) {
    std::string ideographic;
    std::string alphabetic;
    std::string phonetic;
    ctrl.decodePersonName(value, ideographic, alphabetic, phonetic);
    setValue(StudyColumn::Name, std::move(ideographic));
    setValue(StudyColumn::Alphabet, std::move(alphabetic));
    setValue(StudyColumn::Kana, std::move(phonetic));
}

bool StudyInfo::setReadJudge(int state) {
    if (state == m_readJudgement)
        return false;
    if (state >= 1 && state <= 4) {
        setValue(StudyColumn::ReadJudge, util::getMessage(kJudgementMessages[state - 1]));
        m_readJudgement = state;
    } else {
        setValue(StudyColumn::ReadJudge, "");
        setValue(StudyColumn::ReadDescription, "");
        setValue(StudyColumn::ReadUser, "");
        m_readJudgement = 0;
    }
    return true;
}

void StudyInfo::setRequestStatusText() {
    const ColumnText code = getValue(StudyColumn::RequestStatusCode);
    if (code == "1")
        setValue(StudyColumn::RequestStatus, util::getMessage(msg::kNormal));
    else if (code == "2")
        setValue(StudyColumn::RequestStatus, util::getMessage(msg::kQuasiEmergency));
    else if (code == "3")
        setValue(StudyColumn::RequestStatus, util::getMessage(msg::kEmergency));
    else
        setValue(StudyColumn::RequestStatus, "");
}

void StudyInfo::setEntryDate(std::string_view text) {
    using namespace std::chrono;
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
        sys_seconds when{};
        const bool valid =
            toDateTime(read.year, read.month, read.day, read.hour, read.minute, read.second, when);
        setEntryDateTime(when, valid);
        if (valid)
            showEntry(*this, read, plain ? std::string_view(digits, kEntryDigits) : std::string_view());
        else
            setValue(StudyColumn::Entry, "");
        return;
    }
    // Empty means now, a shorter text the zero date.
    const sys_seconds when = text.empty() ? localNow() : sys_seconds{sys_days{year{1899} / December / 30}};
    setEntryDateTime(when, true);
    const sys_days day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{when - day};
    showEntry(*this,
              {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
               static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
               static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count())},
              std::string_view());
}

void StudyInfo::buildDerivedValues() {
    ownTexts();
    deriveDisplayNames();

    // Values shown as they were received are the received texts themselves, not copies.
    StudyColumn comment = StudyColumn::ExtendedComment;
    if (getValue(comment).empty())
        comment = StudyColumn::CommentText;
    if (getValue(comment).empty() && m_sourceKind != kSourceImageServer)
        comment = StudyColumn::StudyDescription;
    setValueSameAs(StudyColumn::Comment1, comment);

    setShownValue(StudyColumn::Birthday, getValue(StudyColumn::BirthDateReceived), util::showDateInto,
                  util::showDate);
    deriveDateTime();
    deriveAges();
    deriveBodyMeasures();
    deriveRadiopharmaceuticalValues();
    setRequestStatusText();

    m_readJudgement = 0;
    const long long judgement = records::lenientInt(getValue(StudyColumn::ReadJudge));
    if (judgement >= 1 && judgement <= 4)
        setReadJudge(static_cast<int>(judgement));
    else
        setReadJudge(-1);

    std::string modality;
    setValueFrom(StudyColumn::Modality,
                 showModality(getValue(StudyColumn::ModalityReceived), getValue(StudyColumn::Bui), modality),
                 StudyColumn::ModalityReceived);
    if (m_sourceKind == kSourceDicomWeb)
        setValueFrom(
            StudyColumn::ModalitiesInStudy,
            showModality(getValue(StudyColumn::ModalitiesInStudy), getValue(StudyColumn::Bui), modality),
            StudyColumn::ModalitiesInStudy);
    else
        setValueSameAs(StudyColumn::ModalitiesInStudy, StudyColumn::Modality);

    const StudySiteMaps& maps = StudySiteMaps::current();
    setValueFrom(StudyColumn::AeTitle, maps.mapAETitle(getValue(StudyColumn::AeTitleReceived)),
                 StudyColumn::AeTitleReceived);
    setValueFrom(StudyColumn::InstitutionName,
                 maps.mapInstitutionName(getValue(StudyColumn::InstitutionNameReceived)),
                 StudyColumn::InstitutionNameReceived);
    setJoinedNonEmpty(*this, StudyColumn::ReadingPhysician, StudyColumn::ReadingPhysician1,
                      StudyColumn::ReadingPhysician7);
    setJoinedNonEmpty(*this, StudyColumn::PerformingPhysician, StudyColumn::PerformingPhysician1,
                      StudyColumn::PerformingPhysician2);

    if (getValue(StudyColumn::ExamId).empty())
        setValueSameAs(StudyColumn::ExamId, StudyColumn::StudyIuid);
    if (!getValue(StudyColumn::EntryDateText).empty())
        setEntryDate(getValue(StudyColumn::EntryDateText));

    const ColumnText sopExists = getValue(StudyColumn::SopExistsCode);
    setValue(StudyColumn::SopExistsStatus,
             util::getMessage(sopExists.empty() || sopExists == "0" ? msg::kNo : msg::kYes));
    const auto bodyPartNames = StudySourceNames::instance().bodyPartGroupNames;
    setValue(StudyColumn::BodyPartGroup,
             bodyPartNames ? bodyPartNames(getValue(StudyColumn::BodyPartGroupMask).str()) : std::string());
    noteTextsWritten();
}
