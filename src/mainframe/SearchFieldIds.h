#pragma once

#include "shell/CommandIds.h"

/// The control ids that the search bar and the search dialogs share: their templates give the
/// same fields the same ids.
struct SearchFieldIds {
    static constexpr int kPatientId = 2009;
    static constexpr int kPatientName = 2010;
    static constexpr int kAccessionNo = 2011;
    static constexpr int kExtraKey1 = 2012;
    static constexpr int kExtraValue1 = 2013;
    static constexpr int kExtraKey2 = 2014;
    static constexpr int kExtraValue2 = 2015;
    static constexpr int kDateFrom = 2016;
    static constexpr int kDateTo = 2017;
    static constexpr int kCalendar = cmd::kCalendarButton;
    static constexpr int kModalityPlace = 2022;
    static constexpr int kClear = cmd::kClearButton;
};
