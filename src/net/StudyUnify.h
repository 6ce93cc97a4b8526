#pragma once

#include <ctime>
#include <functional>
#include <set>
#include <string>

#include "records/study/StudyUnifyFilter.h"

class IniFile;
class StudyInfoList;

/// Whether and how one search's duplicate studies fold into one list entry (settings section
/// "STUDY_UNIFY"), and which source AE titles take part.
class StudyUnify : public StudyUnifyFilter {
public:
    StudyUnify() = default;

    void load(const IniFile& ini);
    /// True when a study received from the AE title may be folded.
    bool isTargetAE(const std::string& aeTitle) const override;
    /// Folds the list by study date (key 0) or accession number (key 1) and, with the dump
    /// setting, puts the merge report on the clipboard. False when folding is off or the key is
    /// neither.
    bool unify(StudyInfoList& list);
    /// The report of every folded entry of the list, empty when none folded; now is the local
    /// time of its header line.
    static std::string makeMergeReport(const StudyInfoList& list, std::time_t now);

    /// The clock of the report's header line.
    std::function<std::time_t()> clock = [] { return std::time(nullptr); };

private:
    void buildAESet(const std::string& list) const;
    void dumpMergeReport(const StudyInfoList& list) const;

    bool m_use = false;
    int m_key = -1;
    bool m_aeFilter = false;
    int m_aeFilterType = -1;
    std::string m_includeList;
    std::string m_excludeList;
    /// The titles of the list in use, built on first need.
    mutable std::set<std::string> m_aeSet;
    bool m_dump = false;
};
