/*
 * Turns condition dates into DICOM date matching text, leaving an invalid side of a range open.
 */
#include "net/ConditionDate.h"

#include <cstdio>

std::string ConditionDate::text() const {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::string ConditionDate::rangeText(const ConditionDate& from, const ConditionDate& to) {
    const bool hasFrom = from.isValid();
    const bool hasTo = to.isValid();
    // 5 March 2024 on both sides gives "20240305"; 5 to 9 March gives "20240305-20240309".
    if (hasFrom && hasTo)
        return from.date == to.date ? from.text() : from.text() + "-" + to.text();
    if (hasFrom)
        return from.text() + "-";
    if (hasTo)
        return "-" + to.text();
    return std::string();
}
