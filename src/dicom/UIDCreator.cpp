/*
 * Builds UIDs from a prefix that is checked once and a tail of level, time and serial made per
 * call. init must succeed before either create method is used; it allows for the longest possible
 * tail, so createUID needs no length check of its own. createUID formats the time, draws a serial
 * from the counter file through the member function it is handed, and joins the parts.
 */
#include "dicom/UIDCreator.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/settings/IniFile.h"
#include "core/system/VersionInfo.h"
#include "core/text/TextUtil.h"
#include "dicom/SerialCounterFile.h"

namespace {

// What follows the prefix at most: ".3." or ".2.", 14 digits of date and time, a dot and five
// digits of serial.
constexpr std::size_t kSuffixLength = 3 + 14 + 1 + 5;

// An empty string passes, so init accepts an empty hospital code or terminal ID; it refuses an
// empty product code separately.
bool isDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void requireDigits(const std::string& what, const std::string& code) {
    if (!isDigits(code)) {
        throw UIDException("The " + what + " \"" + code +
                           "\" holds characters other than digits; no UID is made.");
    }
}

// "%Y%m%d%H%M%S"; only years 1000 to 9999 give 14 digits without a leading zero.
std::string dateTimeText(std::chrono::local_seconds when) {
    using namespace std::chrono;
    // floor rounds towards the earlier day, so the time of day left over is not negative even
    // before 1970.
    const local_days day = floor<days>(when);
    const year_month_day date{day};
    const int year = static_cast<int>(date.year());
    if (!date.ok() || year < 1000 || year > 9999) {
        throw UIDException("A UID date must lie in the years 1000 to 9999.");
    }
    const hh_mm_ss time{when - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02u%02d%02d%02d", year, static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    return text;
}

} // namespace

UIDCreator& theUIDCreator() {
    // Made on first use, so other static objects may reach it from their own constructors.
    static UIDCreator creator;
    return creator;
}

UIDCreator::~UIDCreator() = default;

void UIDCreator::init(const std::string& hospitalCode, const std::string& terminalId,
                      const std::string& productCode) {
    requireDigits("hospital code", hospitalCode);
    requireDigits("terminal ID", terminalId);
    requireDigits("product code", productCode);
    // A lone "0" is a legal component but "0123" is not, and an empty code would put two dots in a
    // row.
    if (productCode.empty() || (productCode[0] == '0' && productCode.size() > 1)) {
        throw UIDException("The product code \"" + productCode + "\" is no UID component; no UID is made.");
    }
    const std::string classUID = std::string(kOrganisationRoot) + "." + productCode;
    // The leading 10 keeps this component from starting with a zero whatever the codes are: the
    // defaults 20000 and 000 give 1020000000.
    const std::string prefix = classUID + ".10" + hospitalCode + terminalId;
    // With product code 10002202 the prefix has 31 characters before the two codes, so 10 digits
    // of codes give 41 + 23 = 64 and pass, while 11 are refused.
    if (prefix.size() + kSuffixLength > kMaxUIDLength) {
        throw UIDException("The hospital code \"" + hospitalCode + "\" and terminal ID \"" + terminalId +
                           "\" make UIDs longer than 64 characters; no UID is made.");
    }
    m_uidPrefix = prefix;
    m_implementationClassUID = classUID;
    // The name travels as a DICOM short string, which holds at most 16 characters.
    m_implementationVersionName = getModuleVersionInfo("").productVersion.substr(0, kMaxVersionNameLength);
}

void UIDCreator::initFromSettings(const IniFile& common, const IniFile& local) {
    init(util::trim(common.getString("UID", "HOSPITAL_CODE", kDefaultHospitalCode)),
         util::trim(local.getString("UID", "TERMINAL_ID", kDefaultTerminalId)), kProductCode);
}

std::string UIDCreator::createInstanceUID(std::chrono::local_seconds when) {
    return createUID("3", when, &UIDCreator::nextInstanceSerial);
}

std::string UIDCreator::createSeriesUID(std::chrono::local_seconds when) {
    return createUID("2", when, &UIDCreator::nextSeriesSerial);
}

std::string UIDCreator::createUID(const char* level, std::chrono::local_seconds when,
                                  int (UIDCreator::*next)()) {
    // Without a prefix the UID would begin with a dot and name no organisation.
    if (m_uidPrefix.empty()) {
        throw UIDException("The UID generator is not set up; no UID is made.");
    }
    // Formatted before the serial is drawn, so a refused date uses up no number.
    const std::string date = dateTimeText(when);
    int serial = 0;
    try {
        serial = (this->*next)();
    } catch (const SerialCounterException& e) {
        // Rethrown as the one type that callers of the create methods handle; calling a serial
        // method directly lets SerialCounterException through.
        throw UIDException(e.what());
    }
    // The serial is not padded, because a component such as 00007 would be illegal.
    return m_uidPrefix + "." + level + "." + date + "." + std::to_string(serial);
}

int UIDCreator::nextInstanceSerial() {
    return SerialCounterFile().next("SOP", kMaxSerial);
}

int UIDCreator::nextSeriesSerial() {
    return SerialCounterFile().next("SERIES", kMaxSerial);
}

std::chrono::local_seconds UIDCreator::currentLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    using namespace std::chrono;
    // tm counts years from 1900 and months from 0, hence the two corrections.
    const local_days day{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
    return day + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec};
}
