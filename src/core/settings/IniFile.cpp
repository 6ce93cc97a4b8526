/*
 * Turns the text values of a settings store into numbers, booleans, colours, points and
 * rectangles, and those back into text. The readers fetch their text through the virtual getString
 * and the writers end in the virtual setString, so the conversions are the same over either store.
 * Values of several numbers are split in parts, whose IniReadException is caught in readParts and
 * becomes the caller's default. The retry settings and the logger are process-wide variables
 * without a lock.
 */
#include "core/settings/IniFile.h"

#include "core/geometry/dPoint.h"
#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"

#include <cstdio>
#include <exception>
#include <string_view>

namespace {

// Counts the attempts after the first: 3 allows 4 attempts in loadWithRetries with 3 waits of 300
// ms, so a file that stays locked holds the caller up for at least 900 ms.
int g_loadRetryCount = 3;
int g_loadRetryWait = 300;
LogWriter* g_logger = nullptr;

template <typename T> bool parseWhole(const std::string& text, T& value) {
    return util::readWholeNumber(text, value);
}

// A missing or unreadable part of a colour, point, rectangle or 3-D point; caught by the reader.
class IniReadException : public std::exception {};

// The comma-separated parts of a point-like value, converted one by one; throws
// IniReadException when fewer than count parts are there or one does not convert.
template <typename T> std::vector<T> parts(const std::string& text, size_t count) {
    std::vector<std::string> pieces;
    util::split(pieces, text, ",");
    if (pieces.size() < count) {
        throw IniReadException();
    }
    std::vector<T> values(count);
    for (size_t i = 0; i < count; ++i) {
        if (!parseWhole(pieces[i], values[i])) {
            throw IniReadException();
        }
    }
    return values;
}

// The default for an empty text or one whose parts do not all read; else make(parts).
template <typename T, typename Result, typename Make>
Result readParts(const std::string& text, size_t count, const Result& def, Make make) {
    // An absent key arrives here as an empty text, so a missing setting takes the default without
    // the cost of an exception.
    if (text.empty()) {
        return def;
    }
    try {
        return make(parts<T>(text, count));
    } catch (const IniReadException&) {
        return def;
    }
}

bool iniFileIsColourBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// The three numbers of a colour text: unsigned decimal numbers separated by commas, blanks
/// allowed before each number and around the commas, nothing after the third. Scanned in one
/// pass: a regular expression matches by recursion per character, and a long value (a settings
/// or annotation file another program wrote) would overflow the stack.
bool iniFileColourNumbers(std::string_view text, std::string_view (&numbers)[3]) {
    // For " 255, 128 ,0" the views become "255", "128" and "0"; "1,2" fails at the missing second
    // comma and "1,2,3 " at the final length check. The views point into the caller's text, which
    // has to outlive them.
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < text.size() && iniFileIsColourBlank(text[at])) {
            ++at;
        }
    };
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            skipBlanks();
            if (at == text.size() || text[at] != ',') {
                return false;
            }
            ++at;
        }
        skipBlanks();
        const std::size_t begin = at;
        while (at < text.size() && isDigit(text[at])) {
            ++at;
        }
        if (at == begin) {
            return false;
        }
        numbers[i] = text.substr(begin, at - begin);
    }
    return at == text.size();
}

template <typename T> T clamped(T value, T min, T max) {
    // With min equal to max, as in the default 0 and 0, there is no limit. Callers pass their
    // default through here too: a default of 50 with limits 1 and 10 comes back as 10.
    if (min < max) {
        if (value < min) {
            return min;
        }
        if (value > max) {
            return max;
        }
    }
    return value;
}

} // namespace

IniFile::~IniFile() = default;

std::string IniFile::getValue(const std::string& section, const std::string& key,
                              const std::string& def) const {
    return getString(section, key, def);
}

std::string IniFile::getMultiLineString(const std::string& section, const std::string& key,
                                        const std::string& def) const {
    std::string text = getString(section, key, def);
    // Stepping by 2 moves past the CR LF just inserted: in "a<br>b" the match at 1 becomes two
    // characters and the search goes on at 3. The default goes through the same replacement.
    for (size_t pos = 0; (pos = text.find("<br>", pos)) != std::string::npos; pos += 2) {
        text.replace(pos, 4, "\r\n");
    }
    return text;
}

bool IniFile::getBool(const std::string& section, const std::string& key, bool def) const {
    // A missing key reads as "", which is neither word, so both comparisons then give def. With
    // def true, "0" and "False" also give true.
    const std::string text = getString(section, key, "");
    return def ? text != "false" : text == "true";
}

bool IniFile::getBoolBeta(bool valueForBeta, const std::string& section, const std::string& key,
                          bool def) const {
    // The default counts for an absent key alone: a present text such as "yes" gives false even
    // when def is true, where getBool would give def.
    const std::string text = getString(section, key, def ? "true" : "false");
    return text == "beta" ? valueForBeta : text == "true";
}

int IniFile::getInt(const std::string& section, const std::string& key, int def, int min, int max) const {
    const std::string text = getString(section, key, "");
    int value = def;
    if (text.empty() || !parseWhole(text, value)) {
        value = def;
    }
    return clamped(value, min, max);
}

double IniFile::getDouble(const std::string& section, const std::string& key, double def, double min,
                          double max) const {
    const std::string text = getString(section, key, "");
    double value = def;
    if (text.empty() || !parseWhole(text, value)) {
        value = def;
    }
    return clamped(value, min, max);
}

platform::gfx::ColorRef IniFile::getColor(const std::string& section, const std::string& key,
                                          platform::gfx::ColorRef def) const {
    const std::string text = getString(section, key, "");
    std::string_view numbers[3];
    if (!iniFileColourNumbers(text, numbers)) {
        return def;
    }
    unsigned rgb[3];
    for (int i = 0; i < 3; ++i) {
        int value = 0;
        // The scan admits a run of digits of any length, so the range is checked here. One bad
        // part discards the whole colour: "256,0,0" gives def, not a red cut to 255.
        if (!util::readWholeNumber(numbers[i], value) || value < 0 || value > 255) {
            return def;
        }
        rgb[i] = static_cast<unsigned>(value);
    }
    return platform::gfx::makeRgb(rgb[0], rgb[1], rgb[2]);
}

platform::gfx::Point IniFile::getPoint(const std::string& section, const std::string& key,
                                       const platform::gfx::Point& def) const {
    return readParts<std::int32_t>(getString(section, key, ""), 2, def, [](const auto& v) {
        return platform::gfx::Point{v[0], v[1]};
    });
}

platform::gfx::Rect IniFile::getRect(const std::string& section, const std::string& key,
                                     const platform::gfx::Rect& def) const {
    return readParts<std::int32_t>(getString(section, key, ""), 4, def, [](const auto& v) {
        return platform::gfx::Rect{v[0], v[1], v[2], v[3]};
    });
}

dPoint IniFile::getDPoint(const std::string& section, const std::string& key, const dPoint& def) const {
    return readParts<double>(getString(section, key, ""), 3, def,
                             [](const auto& v) { return dPoint(v[0], v[1], v[2]); });
}

bool IniFile::setValue(const std::string& section, const std::string& key, const std::string& value) {
    return setString(section, key, value);
}

bool IniFile::setValue(const std::string& section, const std::string& key, const char* value) {
    // A std::string must not be built from a null pointer, so null is stored as an empty value;
    // the key then exists, and reading it gives "" instead of the default.
    return setString(section, key, value != nullptr ? value : "");
}

bool IniFile::setBool(const std::string& section, const std::string& key, bool value) {
    return setString(section, key, value ? "true" : "false");
}

bool IniFile::setBool(const std::string& section, const std::string& key, int value) {
    return setBool(section, key, value != 0);
}

bool IniFile::setInt(const std::string& section, const std::string& key, int value) {
    return setString(section, key, std::to_string(value));
}

bool IniFile::setDouble(const std::string& section, const std::string& key, double value) {
    return setString(section, key, util::formatDouble(value));
}

bool IniFile::setColor(const std::string& section, const std::string& key, platform::gfx::ColorRef value) {
    // Large enough for any three 32-bit unsigned numbers: 3 times 10 digits, 2 commas and the
    // ending zero make 33 characters.
    char text[48];
    std::snprintf(text, sizeof text, "%u,%u,%u", platform::gfx::redOf(value), platform::gfx::greenOf(value),
                  platform::gfx::blueOf(value));
    return setString(section, key, text);
}

bool IniFile::setPoint(const std::string& section, const std::string& key,
                       const platform::gfx::Point& value) {
    return setString(section, key, std::to_string(value.x) + "," + std::to_string(value.y));
}

bool IniFile::setRect(const std::string& section, const std::string& key, const platform::gfx::Rect& value) {
    return setString(section, key,
                     std::to_string(value.left) + "," + std::to_string(value.top) + "," +
                         std::to_string(value.right) + "," + std::to_string(value.bottom));
}

bool IniFile::setDPoint(const std::string& section, const std::string& key, const dPoint& value) {
    // The decimal sign must not be a comma, since getDPoint splits at commas. With 16 decimals,
    // 0.5 becomes "0.5000000000000000".
    return setString(section, key,
                     util::formatDouble(value.x, 'f', 16) + "," + util::formatDouble(value.y, 'f', 16) + "," +
                         util::formatDouble(value.z, 'f', 16));
}

void IniFile::copyValue(const IniFile& source, const std::string& section, const std::string& key) {
    // An absent key and an empty value both read as "" and leave the value here untouched. From an
    // IniFileManager the text arrives without its surrounding quotes, because getString removes
    // them.
    const std::string value = source.getString(section, key, "");
    if (!value.empty()) {
        setString(section, key, value);
    }
}

void IniFile::copySection(const IniFile& source, const std::string& section) {
    // Keys that the source lacks have to go first, since the loop below just adds or overwrites.
    // The source must be a different store, because its keys are read after this removal.
    removeSection(section, true);
    std::vector<std::string> keys;
    source.getKeyNames(keys, section, "");
    for (const auto& key : keys) {
        setString(section, key, source.getString(section, key, ""));
    }
}

void IniFile::setLoadRetry(int retries, int waitMs) {
    // Neither value is checked here. In loadWithRetries a negative count still leaves one attempt,
    // and a negative wait counts as 0.
    g_loadRetryCount = retries;
    g_loadRetryWait = waitMs;
}

int IniFile::loadRetryCount() {
    return g_loadRetryCount;
}
int IniFile::loadRetryWait() {
    return g_loadRetryWait;
}
void IniFile::setLogger(LogWriter* logger) {
    g_logger = logger;
}
LogWriter* IniFile::logger() {
    return g_logger;
}
