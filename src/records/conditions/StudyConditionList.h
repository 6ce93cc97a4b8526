#pragma once

#include <string>
#include <vector>

#include "records/conditions/StudyCondition.h"

class IniFile;

/// A list of study conditions in order, each joined to the one before by its OR flag. An
/// owning list deletes its conditions.
class StudyConditionList : public std::vector<StudyCondition*> {
public:
    explicit StudyConditionList(bool owns = true) : m_owns(owns) {}
    virtual ~StudyConditionList();
    StudyConditionList(const StudyConditionList&) = delete;
    StudyConditionList& operator=(const StudyConditionList&) = delete;

    bool owns() const { return m_owns; }
    /// Empties the list (deleting its conditions when it owns them) and appends copies of the
    /// other list's conditions.
    void assign(const StudyConditionList& other);
    /// A new list with the same owns flag and copies of the conditions; the caller owns it.
    virtual StudyConditionList* clone() const;
    /// Appends the conditions stored as "Cond1", "Cond2", ... in the section, up to the first
    /// missing or unreadable one.
    virtual void loadIni(const IniFile& ini, const std::string& section);
    /// Writes the conditions that name a field as "Cond1", "Cond2", ... without gaps.
    virtual void saveIni(IniFile& ini, const std::string& section) const;
    /// The conditions as one sentence joined by " and " / " or ".
    std::string getDisplayText() const;
    /// The two lists exchange their conditions; nothing is copied or deleted.
    void swapConditions(StudyConditionList& other);
    /// The SQL predicates of the conditions joined with AND and OR and grouped in
    /// parentheses; empty when no condition contributes.
    std::string buildWhere(bool local) const;

private:
    void deleteConditions();

    bool m_owns;
};
