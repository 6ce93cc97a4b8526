// A study condition tested on a row held in memory (the list colour conditions).

#include "records/conditions/StudyCondition.h"

#include "core/text/Numbers.h"
#include "records/rows/TreeItem.h"

namespace {

// Upper-case ASCII letters (bytes of multibyte characters are never letters) without the
// trailing white space.
std::string normalized(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    size_t end = out.size();
    while (end > 0 && (out[end - 1] == ' ' || out[end - 1] == '\t' || out[end - 1] == '\r' ||
                       out[end - 1] == '\n' || out[end - 1] == '\v' || out[end - 1] == '\f')) {
        --end;
    }
    out.resize(end);
    return out;
}

// compare cuts the range at the end of text, so a text shorter than head is simply unequal.
bool startsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// The size check must come first: the unsigned subtraction would wrap around for a shorter text
// and compare would throw.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// An empty condition value is found in every row text, so the including, starting and ending tests
// all hold for it and their negations all fail.
bool StudyCondition::matches(const TreeItem& row) const {
    const std::string r = normalized(row.getValue(m_column, 0).str());
    const std::string c = normalized(m_value);
    // The ordering operators need numbers, since as texts "10" would sort before "9".
    const double rn = util::readLeadingNumber<double>(r);
    const double cn = util::readLeadingNumber<double>(c);
    switch (m_operator) {
    case kEqual:
        return r == c;
    case kNotEqual:
        return r != c;
    case kIncluding:
        return r.find(c) != std::string::npos;
    case kNotIncluding:
        return r.find(c) == std::string::npos;
    case kIncludedIn:
        // The search runs the other way round: a row with "CT" is found in the value "CT,MR". An
        // empty row text is found in any value.
        return c.find(r) != std::string::npos;
    case kNotIncludedIn:
        return c.find(r) == std::string::npos;
    case kOver:
        return rn > cn;
    case kUnder:
        return rn < cn;
    case kSameOrOver:
        return rn >= cn;
    case kSameOrUnder:
        return rn <= cn;
    case kStartingWith:
        return startsWith(r, c);
    case kNotStartingWith:
        return !startsWith(r, c);
    case kEndingWith:
        return endsWith(r, c);
    case kNotEndingWith:
        return !endsWith(r, c);
    default:
        // An operator outside the enum matches no row.
        return false;
    }
}
