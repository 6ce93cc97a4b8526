#pragma once

#include <memory>
#include <string>

#include "records/conditions/StudyConditionList.h"

class IniFile;
class LogWriter;

/// One set of search-bar conditions: a named preset of the user's (twenty are kept in the
/// user settings) or the conditions the search condition dialog edits.
class SearchPreset {
public:
    static constexpr int kCount = 20;

    SearchPreset() = default;
    virtual ~SearchPreset();
    SearchPreset(const SearchPreset&) = delete;
    SearchPreset& operator=(const SearchPreset&) = delete;

    /// "PRESET:%d" of the preset at index 0..19 (numbered from 1).
    static std::string sectionName(int index);

    /// Empties every field, the name and the conditions; blank stays as it is.
    void clear();
    /// Copies every field but blank; the conditions as a copy of the other's list.
    void assign(const SearchPreset& other);
    /// No patient, name, accession number, date or day count; with basicOnly false also no
    /// complete extra key, modality or detail condition.
    bool isEmpty(bool basicOnly) const;
    /// Reads the preset at index 0..19; a missing section reads as an empty preset. A detail
    /// condition that does not name a known field and operator is dropped with a warning, and
    /// so are those after it.
    void load(const IniFile& ini, int index, LogWriter* log = nullptr);
    /// Writes the preset at index 0..19 in place of its two sections: only the keys that hold
    /// something.
    void save(IniFile& ini, int index) const;
    /// True when the detail list holds a condition.
    bool hasConditions() const { return conditions && !conditions->empty(); }

    bool blank = true; ///< holds no condition; set by load
    std::string name;
    std::string patientId;
    std::string patientName;
    std::string accessionNumber;
    int days = 0;          ///< a range of days back from today; -1 in the editor when none is given
    bool daysOnly = false; ///< the single day that many days ago
    std::string dateFrom;  ///< "YYYY/MM/DD" as typed; the explicit dates win over days
    std::string dateTo;
    std::string extraKey1; ///< a key name of the extra-key table
    std::string extraValue1;
    std::string extraKey2;
    std::string extraValue2;
    std::string modalities; ///< checked modality labels joined by "|"
    int dateKind = 0;       ///< 0 study date, 1 update date; not stored
    std::unique_ptr<StudyConditionList> conditions;
};
