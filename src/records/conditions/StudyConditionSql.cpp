// The SQL predicate of one study condition (the WHERE text builder).

#include "records/conditions/StudyCondition.h"

#include "core/db/SqlEscape.h"
#include "core/text/DateUtil.h"
#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

using StudyConditionSqlF = StudyConditionField;
using C = StudyCondition;

std::string lit(const std::string& text) {
    return escapeSQLString(text, -1, false);
}

// The user's * and ? become the LIKE wildcards; a typed % or _ stays a wildcard as well.
std::string pat(const std::string& text) {
    return escapeSQLString(text, -1, true);
}

std::string intText(const std::string& text) {
    return std::to_string(util::readLeadingNumber<int>(text));
}

// "inf" or "nan" would reach the statement as a name: an infinite value becomes the largest
// finite one of its sign, and "nan" reads as no number (0).
std::string decText(const std::string& text) {
    double value = util::readLeadingNumber<double>(text);
    if (std::isnan(value)) {
        value = 0;
    } else if (std::isinf(value)) {
        value = std::copysign(std::numeric_limits<double>::max(), value);
    }
    return util::formatDouble(value);
}

// A date or time value in its stored form.
std::string storedForm(const std::string& value, int type) {
    if (type == StudyConditionSqlF::kDate) {
        return util::parseDisplayDateTime(value);
    }
    if (type == StudyConditionSqlF::kTime) {
        return util::parseDisplayTime(value);
    }
    return value;
}

// The value as it stands after a comparison operator: quoted for texts, dates and times.
std::string operand(const std::string& value, int type) {
    if (type == StudyConditionSqlF::kInteger) {
        return intText(value);
    }
    if (type == StudyConditionSqlF::kDecimal) {
        return decText(value);
    }
    return "'" + lit(storedForm(value, type)) + "'";
}

// The comma-separated items of an "of" value, each in its operand form.
std::string itemList(const std::string& value, int type) {
    std::vector<std::string> items;
    if (!value.empty()) {
        util::split(items, value, ",");
    }
    std::string list;
    for (const auto& item : items) {
        if (!list.empty()) {
            list += ",";
        }
        list += operand(item, type);
    }
    return list;
}

// A decimal field's local column keeps the text registration wrote (DICOM's decimal string, or
// empty): compare the number it holds, and let an empty or unreadable text count as no value.
std::string localNumber(const std::string& column) {
    return "TRY_CONVERT(float, NULLIF(" + column + ", ''))";
}

bool hasWildcard(const std::string& value) {
    return value.find_first_of("*?") != std::string::npos;
}

const char* comparison(int op) {
    switch (op) {
    case C::kOver:
        return ">";
    case C::kUnder:
        return "<";
    case C::kSameOrOver:
        return ">=";
    default:
        return "<=";
    }
}

} // namespace

std::string StudyCondition::predicate(const StudyConditionField& field, const std::string& target) const {
    const std::string& v = m_value;
    const int type = field.type;
    const bool number = type == StudyConditionSqlF::kInteger || type == StudyConditionSqlF::kDecimal;
    switch (m_operator) {
    case kEqual:
    case kNotEqual: {
        const bool equal = m_operator == kEqual;
        if (v.empty() && number) {
            return target + (equal ? " IS NULL" : " IS NOT NULL");
        }
        std::string cmp;
        if (type == StudyConditionSqlF::kText && hasWildcard(v)) {
            cmp = target + (equal ? " Like '" : " Not Like '") + pat(v) + "'";
        } else {
            cmp = target + (equal ? "=" : "!=") + operand(v, type);
        }
        if (v.empty()) {
            return equal ? "(" + cmp + " OR " + target + " IS NULL)"
                         : "(" + cmp + " AND " + target + " IS NOT NULL)";
        }
        return cmp;
    }
    case kIncluding:
    case kNotIncluding:
    case kStartingWith:
    case kNotStartingWith:
    case kEndingWith:
    case kNotEndingWith: {
        if (number) {
            return {};
        }
        const std::string body = lit(storedForm(v, type));
        const bool negative = isNegative(m_operator);
        const std::string head = target + (negative ? " Not Like '" : " Like '");
        if (m_operator == kIncluding || m_operator == kNotIncluding) {
            return head + "%" + body + "%'";
        }
        if (m_operator == kStartingWith || m_operator == kNotStartingWith) {
            return head + body + "%'";
        }
        return head + "%" + body + "'";
    }
    case kIncludedIn:
    case kNotIncludedIn: {
        const std::string list = itemList(v, type);
        if (list.empty()) {
            return {};
        }
        return target + (m_operator == kIncludedIn ? " IN (" : " NOT IN (") + list + ")";
    }
    case kOver:
    case kUnder:
    case kSameOrOver:
    case kSameOrUnder:
        return target + comparison(m_operator) + operand(v, type);
    default:
        return {};
    }
}

std::string StudyCondition::makeSQL(bool local) const {
    const StudyConditionField* field = findField(m_column);
    if (field == nullptr) {
        return {};
    }
    if (local ? field->localColumn == nullptr : field->serverExpression.empty()) {
        return {};
    }
    std::vector<std::string> alternatives;
    util::split(alternatives, local ? std::string(field->localColumn) : field->serverExpression, "|");
    std::string result;
    for (const auto& target : alternatives) {
        const std::string p = predicate(
            *field, local && field->type == StudyConditionSqlF::kDecimal ? localNumber(target) : target);
        if (p.empty()) {
            return {}; // the same operator and type hold for every alternative
        }
        if (!result.empty()) {
            result += isNegative(m_operator) ? " AND " : " OR ";
        }
        result += p;
    }
    return result;
}
