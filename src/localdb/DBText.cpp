/*
 * Converts between typed values and the text that database code exchanges: fetched values become
 * strings, and outgoing values are gathered as strings in order, with one marker each for the
 * statement.
 */
#include "localdb/DBText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/messages/Messages.h"
#include "core/text/Numbers.h"
#include "platform/os/Utf8.h"

namespace {

// Handles NaN and infinity itself so that their spelling is fixed; the sign bit counts for NaN
// too, giving "-nan".
std::string formatReal(double value, int precision) {
    if (std::isnan(value) || std::isinf(value)) {
        const std::string word = std::isnan(value) ? "nan" : "inf";
        return std::signbit(value) ? "-" + word : word;
    }
    return util::formatDouble(value, 'g', precision);
}

} // namespace

// Replaces only the first "%s" by plain splicing, so percent signs inside text stay literal. A
// pattern without "%s" comes back unchanged and text is dropped.
std::string messageWith(unsigned id, const std::string& text) {
    const std::string pattern = util::getMessage(id);
    const size_t at = pattern.find("%s");
    return at == std::string::npos ? pattern : pattern.substr(0, at) + text + pattern.substr(at + 2);
}

std::string formatDBValue(const platform::db::DBVariant& value) {
    using platform::db::DBVariant;
    switch (value.kind) {
    case DBVariant::Bool:
        return value.boolValue ? "TRUE" : "FALSE";
    case DBVariant::UChar:
        return std::string(1, static_cast<char>(value.ucharValue));
    case DBVariant::Short:
        return std::to_string(value.shortValue);
    case DBVariant::Long:
        return std::to_string(value.longValue);
    case DBVariant::Single:
        // 9 significant digits bring a float back exactly, as 17 do for a double.
        return formatReal(value.singleValue, 9);
    case DBVariant::Double:
        return formatReal(value.doubleValue, 17);
    case DBVariant::Date: {
        char buffer[32];
        // Zero padding keeps the width: 5 March 2024 becomes "20240305".
        std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", value.date.year, value.date.month,
                      value.date.day);
        return buffer;
    }
    case DBVariant::String:
        return value.text;
    // Kinds without a case, binary among them, give an empty string.
    default:
        return {};
    }
}

std::string cutText(const std::string& text, size_t maxBytes) {
    return text.size() <= maxBytes ? text : text.substr(0, platform::utf8CutPosition(text, maxBytes));
}

void BoundValues::text(const std::string& value, int maxBytes) {
    if (maxBytes >= 0 && value.size() > static_cast<size_t>(maxBytes)) {
        // Taken before the push, the size is the index the shortened value is about to get. A
        // negative maxBytes means no limit.
        m_cut.push_back(m_values.size());
        m_values.push_back(cutText(value, static_cast<size_t>(maxBytes)));
        return;
    }
    m_values.push_back(value);
}

void BoundValues::integer(int value) {
    m_values.push_back(std::to_string(value));
}

void BoundValues::number(double value) {
    m_values.push_back(util::formatDouble(value));
}

std::string BoundValues::markers() const {
    std::string out;
    for (size_t i = 0; i < m_values.size(); ++i) {
        // Three values give "?,?,?", none gives an empty string.
        out += i == 0 ? "?" : ",?";
    }
    return out;
}
