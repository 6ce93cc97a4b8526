#pragma once

#include <map>
#include <string>

class TreeItem;

/// One row of the study field catalogue: a field that study conditions may name, with its
/// label, stable key, study column, value type and the expressions that test it on the image
/// server and in the local study database ("|" between alternatives).
struct StudyConditionField {
    enum Type : int { kText = 0, kInteger = 1, kDecimal = 2, kDate = 3, kTime = 4 };

    int modes = 0;             ///< bit set of the pickers that offer the field
    std::string label;         ///< the field's name for the user
    const char* key = nullptr; ///< the name stored in settings; null in the end row
    int column = 0;            ///< StudyInfo column
    int type = kText;
    std::string serverExpression;      ///< empty: not searchable on the image server
    const char* localColumn = nullptr; ///< null: not searchable in the local database
};

/// A study condition: a field of the catalogue (by its study column), an operator and a value
/// as the user typed it, joined to the condition before it by AND or OR.
class StudyCondition {
public:
    enum Operator : int {
        kEqual = 0,
        kNotEqual = 1,
        kIncluding = 2,
        kNotIncluding = 3,
        kIncludedIn = 4,
        kNotIncludedIn = 5,
        kOver = 6,
        kUnder = 7,
        kSameOrOver = 8,
        kSameOrUnder = 9,
        kStartingWith = 10,
        kNotStartingWith = 11,
        kEndingWith = 12,
        kNotEndingWith = 13,
        kOperatorCount = 14,
    };

    StudyCondition() = default;
    StudyCondition(int column, int op, std::string value, bool orFlag)
        : m_column(column), m_value(std::move(value)), m_operator(op), m_or(orFlag) {}
    virtual ~StudyCondition() = default;

    /// The first catalogue row; the walk ends at the row whose key is null. Built on first use.
    static StudyConditionField* getFieldTable();
    /// The first row of the column, or null.
    static const StudyConditionField* findField(int column);
    /// The row of the key (exact, case-sensitive), or null.
    static const StudyConditionField* findField(const std::string& key);
    /// Replaces labels and server expressions of the rows whose keys the maps hold.
    static void applyFieldOverrides(const std::map<std::string, std::string>& labels,
                                    const std::map<std::string, std::string>& serverExpressions);
    /// The stored token of an operator ("=", "!=", "in", ...); empty when out of range.
    static const char* operatorToken(int op);
    /// Operators that join their field's alternatives with AND.
    static bool isNegative(int op);

    /// "Patient ID is 12345" in the current language; empty for an unknown field or operator.
    std::string getDisplayText() const;
    /// "KEY,op,value", preceded unless first by "|" (OR) or "&" (AND); empty for an unknown field.
    std::string toIniText(bool first) const;
    /// Reads a stored text; false when it does not parse (fields recognised so far stay set).
    bool parseIniText(const std::string& text);
    /// The SQL predicate of the condition on the local database (local) or the image server;
    /// empty when it contributes nothing there.
    std::string makeSQL(bool local) const;
    /// Whether the row's value of the field satisfies the condition, compared as upper-case
    /// texts without trailing blanks (numbers for the ordering operators).
    bool matches(const TreeItem& row) const;

    int getColumn() const { return m_column; }
    void setColumn(int column) { m_column = column; }
    const std::string& getValue() const { return m_value; }
    void setValue(const std::string& value) { m_value = value; }
    int getOperator() const { return m_operator; }
    void setOperator(int op) { m_operator = op; }
    bool isOr() const { return m_or; }
    void setOr(bool orFlag) { m_or = orFlag; }

private:
    std::string predicate(const StudyConditionField& field, const std::string& target) const;

    int m_column = -1;
    std::string m_value;
    int m_operator = kEqual;
    bool m_or = false;
};
