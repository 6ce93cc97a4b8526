/*
 * Typed access on top of getString() and setString(): getters fetch text and convert it, setters
 * format a value and store the text. A number that does not parse as a whole is replaced by the
 * default, and the result is then clamped. The load retry settings and the logger are plain
 * variables shared by every IniFile, with no lock around them.
 */
#include "core/IniFile.h"

#include <charconv>
#include <cstdio>

namespace {

int g_loadRetryCount = 3;
int g_loadRetryWait = 300;
LogWriter* g_logger = nullptr;

// from_chars takes no leading "+"; the whole text must be the number.
template <typename T>
bool parseWhole(const std::string& text, T& value) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // "+5" is read as 5, while "+-5" and a lone "+" keep their sign and are rejected by
    // from_chars.
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-') {
        ++begin;
    }
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr == end && begin != end;
}

template <typename T>
T clamped(T value, T min, T max) {
    // Limits apply only when min is below max, so passing equal values such as 0 and 0 turns
    // clamping off.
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

}  // namespace

IniFile::~IniFile() = default;

std::string IniFile::getValue(const std::string& section, const std::string& key, const std::string& def) const {
    return getString(section, key, def);
}

std::string IniFile::getMultiLineString(const std::string& section, const std::string& key,
                                        const std::string& def) const {
    std::string text = getString(section, key, def);
    // The default is converted as well. Stepping by 2 moves past the line break just inserted.
    for (size_t pos = 0; (pos = text.find("<br>", pos)) != std::string::npos; pos += 2) {
        text.replace(pos, 4, "\r\n");
    }
    return text;
}

bool IniFile::getBool(const std::string& section, const std::string& key, bool def) const {
    const std::string text = getString(section, key, "");
    // Only the exact opposite word overrides the default: "0" or "False" still gives true when def
    // is true, and "1" gives false when def is false.
    return def ? text != "false" : text == "true";
}

bool IniFile::getBoolBeta(bool valueForBeta, const std::string& section, const std::string& key, bool def) const {
    const std::string text = getString(section, key, def ? "true" : "false");
    // Unlike getBool(), an unrecognised text gives false even when def is true.
    return text == "beta" ? valueForBeta : text == "true";
}

int IniFile::getInt(const std::string& section, const std::string& key, int def, int min, int max) const {
    const std::string text = getString(section, key, "");
    int value = def;
    if (text.empty() || !parseWhole(text, value)) {
        // parseWhole() may have stored a partial number, such as 12 from "12px", before failing,
        // so the default is put back. A number too large for the type also ends here rather than
        // at max.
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

bool IniFile::setValue(const std::string& section, const std::string& key, const std::string& value) {
    return setString(section, key, value);
}

bool IniFile::setValue(const std::string& section, const std::string& key, const char* value) {
    return setString(section, key, value != nullptr ? value : "");
}

bool IniFile::setBool(const std::string& section, const std::string& key, bool value) {
    return setString(section, key, value ? "true" : "false");
}

bool IniFile::setBool(const std::string& section, const std::string& key, int value) {
    // The comparison yields a bool, which selects the other overload instead of calling this one
    // again.
    return setBool(section, key, value != 0);
}

bool IniFile::setInt(const std::string& section, const std::string& key, int value) {
    return setString(section, key, std::to_string(value));
}

bool IniFile::setDouble(const std::string& section, const std::string& key, double value) {
    char text[64];
    // %g keeps six significant digits: 1234567 is stored as 1.23457e+06.
    std::snprintf(text, sizeof text, "%g", value);
    return setString(section, key, text);
}

void IniFile::copyValue(const IniFile& source, const std::string& section, const std::string& key) {
    const std::string value = source.getString(section, key, "");
    // A missing or empty source value leaves the existing one untouched.
    if (!value.empty()) {
        setString(section, key, value);
    }
}

void IniFile::copySection(const IniFile& source, const std::string& section) {
    // Removing the section first drops keys that the source does not have. Unlike copyValue(),
    // empty values are copied too.
    removeSection(section, true);
    std::vector<std::string> keys;
    source.getKeyNames(keys, section, "");
    for (const auto& key : keys) {
        setString(section, key, source.getString(section, key, ""));
    }
}

void IniFile::setLoadRetry(int retries, int waitMs) {
    g_loadRetryCount = retries;
    g_loadRetryWait = waitMs;
}

int IniFile::loadRetryCount() { return g_loadRetryCount; }
int IniFile::loadRetryWait() { return g_loadRetryWait; }
// Only the pointer is kept, so the logger must live as long as it is set.
void IniFile::setLogger(LogWriter* logger) { g_logger = logger; }
LogWriter* IniFile::logger() { return g_logger; }
