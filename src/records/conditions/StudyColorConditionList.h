#pragma once

#include <string>
#include <vector>

#include "platform/gfx/Color.h"
#include "platform/gfx/WinTypes.h"
#include "records/conditions/StudyColorCondition.h"

class IniFile;

/// The colour conditions of the study list, in order, with the list's own colours. The first
/// condition that has a colour and matches a row's study gives the row that colour.
class StudyColorConditionList : public std::vector<StudyColorCondition*> {
public:
    StudyColorConditionList() = default;
    virtual ~StudyColorConditionList();
    StudyColorConditionList(const StudyColorConditionList&) = delete;
    StudyColorConditionList& operator=(const StudyColorConditionList&) = delete;

    /// Unless skipColors, the list colours from section "SEARCH"; then count colour conditions
    /// from the sections "<base>:1" to "<base>:<count>", appended even when empty.
    void loadIni(bool skipColors, const IniFile& ini, const std::string& base, int count);
    /// The background of the row (its study in itemData, odd rows by itemID, the selection by
    /// ODS_SELECTED), at the present moment or the one given.
    platform::gfx::ColorRef getBackColor(const platform::gfx::DRAWITEMSTRUCT& item) const;
    platform::gfx::ColorRef getBackColor(const platform::gfx::DRAWITEMSTRUCT& item,
                                         StudyColorCondition::Moment now) const;
    platform::gfx::ColorRef getTextColor(const platform::gfx::DRAWITEMSTRUCT& item) const;
    platform::gfx::ColorRef getTextColor(const platform::gfx::DRAWITEMSTRUCT& item,
                                         StudyColorCondition::Moment now) const;

private:
    /// The first colour condition that has the colour and matches the row's study, or null.
    const StudyColorCondition* firstMatch(const platform::gfx::DRAWITEMSTRUCT& item,
                                          StudyColorCondition::Moment now,
                                          bool StudyColorCondition::*hasColor) const;

public:
    platform::gfx::ColorRef back = platform::gfx::makeRgb(255, 255, 255);
    platform::gfx::ColorRef backOdd = platform::gfx::makeRgb(255, 255, 255);
    platform::gfx::ColorRef backSelected = platform::gfx::makeRgb(0, 0, 0);
    platform::gfx::ColorRef text = platform::gfx::makeRgb(0, 0, 0);
    platform::gfx::ColorRef textSelected = platform::gfx::makeRgb(255, 255, 255);
};
