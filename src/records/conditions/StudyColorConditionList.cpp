/*
 * Picks the background and text colour of a study's row. Both look for the first condition that
 * sets that kind of colour, and fall back to the list's own colours when none matches. The two
 * searches are separate, so a row can take its background from one condition and its text from
 * another. Position in the vector is therefore priority.
 */
#include "records/conditions/StudyColorConditionList.h"

#include "core/settings/IniFile.h"
#include "records/study/StudyInfo.h"

#include <memory>

namespace {

using platform::gfx::makeRgb;

// itemData must hold a StudyInfo pointer or zero, which the cast cannot check.
const StudyInfo* studyOf(const platform::gfx::DRAWITEMSTRUCT& item) {
    return reinterpret_cast<const StudyInfo*>(item.itemData);
}

bool isSelected(const platform::gfx::DRAWITEMSTRUCT& item) {
    return (item.itemState & platform::gfx::ODS_SELECTED) != 0;
}

} // namespace

StudyColorConditionList::~StudyColorConditionList() {
    // The elements must come from new and belong to this list alone; erasing one from the vector
    // does not delete it.
    for (StudyColorCondition* condition : *this) {
        delete condition;
    }
}

void StudyColorConditionList::loadIni(bool skipColors, const IniFile& ini, const std::string& base,
                                      int count) {
    if (!skipColors) {
        back = ini.getColor("SEARCH", "LISTCOLOR:BACK", makeRgb(255, 255, 255));
        backOdd = ini.getColor("SEARCH", "LISTCOLOR:BACKODD", makeRgb(230, 230, 230));
        backSelected = ini.getColor("SEARCH", "LISTCOLOR:BACKSEL", makeRgb(10, 36, 100));
        text = ini.getColor("SEARCH", "LISTCOLOR:TEXT", makeRgb(0, 0, 0));
        textSelected = ini.getColor("SEARCH", "LISTCOLOR:TEXTSEL", makeRgb(255, 255, 255));
    }
    for (int n = 1; n <= count; ++n) {
        // The unique_ptr frees the condition if loading throws; after release the list owns it. A
        // second loadIni call adds to the conditions already held.
        auto condition = std::make_unique<StudyColorCondition>();
        condition->loadIni(ini, base + ":" + std::to_string(n));
        push_back(condition.release());
    }
}

platform::gfx::ColorRef
StudyColorConditionList::getBackColor(const platform::gfx::DRAWITEMSTRUCT& item) const {
    // Each call reads the clock anew. Passing one moment to the overloads for both colours keeps
    // them on the same side of a day limit.
    return getBackColor(item, StudyColorCondition::localNow());
}

const StudyColorCondition* StudyColorConditionList::firstMatch(const platform::gfx::DRAWITEMSTRUCT& item,
                                                               StudyColorCondition::Moment now,
                                                               bool StudyColorCondition::*hasColor) const {
    const StudyInfo* study = studyOf(item);
    if (study == nullptr) {
        return nullptr;
    }
    for (const StudyColorCondition* condition : *this) {
        // Testing the flag first spares the match for conditions that could not supply this
        // colour.
        if (condition->*hasColor && condition->matches(*study, now)) {
            return condition;
        }
    }
    return nullptr;
}

platform::gfx::ColorRef StudyColorConditionList::getBackColor(const platform::gfx::DRAWITEMSTRUCT& item,
                                                              StudyColorCondition::Moment now) const {
    if (const auto* condition = firstMatch(item, now, &StudyColorCondition::hasBackColor)) {
        // A selected row takes the condition's text colour as its background, the mirror of what
        // getTextColor does.
        return isSelected(item) ? condition->textColor : condition->backColor;
    }
    if (isSelected(item)) {
        return backSelected;
    }
    // The low bit decides: itemID 3 gives backOdd, 4 gives back.
    return (item.itemID & 1) != 0 ? backOdd : back;
}

platform::gfx::ColorRef
StudyColorConditionList::getTextColor(const platform::gfx::DRAWITEMSTRUCT& item) const {
    return getTextColor(item, StudyColorCondition::localNow());
}

platform::gfx::ColorRef StudyColorConditionList::getTextColor(const platform::gfx::DRAWITEMSTRUCT& item,
                                                              StudyColorCondition::Moment now) const {
    if (const auto* condition = firstMatch(item, now, &StudyColorCondition::hasTextColor)) {
        return isSelected(item) ? condition->backColor : condition->textColor;
    }
    return isSelected(item) ? textSelected : text;
}
