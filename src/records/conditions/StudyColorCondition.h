#pragma once

#include <chrono>
#include <string>

#include "platform/gfx/Color.h"
#include "records/conditions/StudyConditionList.h"

class StudyInfo;

/// A list colour condition: study conditions and an optional study date term that, when they
/// match a study, give its row a background and/or a text colour.
class StudyColorCondition : public StudyConditionList {
public:
    /// The local wall-clock time, counted as if it were UTC (study dates and times are local).
    using Moment = std::chrono::sys_seconds;

    StudyColorCondition() : StudyConditionList(true) {}

    StudyColorCondition* clone() const override;
    /// Takes over the date term and all conditions of the list, which is left empty.
    void set(int dateTerm, bool oneDay, StudyConditionList& conditions);
    /// False without date term and without conditions.
    bool isValid() const;
    /// The date term (whole 24-hour periods since the study, counted at now) and then the
    /// conditions left to right without precedence.
    bool matches(const StudyInfo& study, Moment now) const;
    /// "3 days and Modality is CT" in the current language.
    std::string getDisplayText() const;
    void loadIni(const IniFile& ini, const std::string& section) override;
    /// Rewrites the whole section.
    void saveIni(IniFile& ini, const std::string& section) const override;

    /// The present local moment.
    static Moment localNow();

    int dateTerm = -1; ///< whole days; -1 for none
    bool oneDay = false;
    platform::gfx::ColorRef textColor = 0;
    bool hasTextColor = false;
    platform::gfx::ColorRef backColor = 0;
    bool hasBackColor = false;
};
