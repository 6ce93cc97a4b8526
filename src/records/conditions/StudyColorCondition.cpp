/*
 * Decides whether a study falls under a colour condition, and copies, words, loads and saves that
 * condition. A negative dateTerm means no date test. The date test comes first and can only
 * reject; the inherited conditions are then folded into one result. The colours are carried and
 * stored here but play no part in matching.
 */
#include "records/conditions/StudyColorCondition.h"

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/DateUtil.h"
#include "records/study/StudyInfo.h"

namespace {

constexpr unsigned kTodayMessage = msg::kToday183;
constexpr unsigned kDaysAgoMessage = msg::kDaysAgo184;
constexpr unsigned kDaysMessage = msg::kDays185;

constexpr platform::gfx::ColorRef kBlack = platform::gfx::makeRgb(0, 0, 0);
constexpr platform::gfx::ColorRef kWhite = platform::gfx::makeRgb(255, 255, 255);

// The study's date and time as a moment; false without a study date.
bool studyMoment(const StudyInfo& study, StudyColorCondition::Moment& moment) {
    using namespace std::chrono;
    const unsigned date = study.getStudyDateNumber();
    if (date == 0) {
        return false;
    }
    const unsigned time = study.getStudyTimeNumber();
    // The numbers hold decimal digits in fixed places: 20240315 gives 2024, 3 and 15, and 134502
    // gives 13:45:02. A time of 0 counts as midnight.
    const year_month_day day{year{static_cast<int>(date / 10000)}, month{date / 100 % 100},
                             std::chrono::day{date % 100}};
    moment = sys_days{day} + hours{time / 10000} + minutes{time / 100 % 100} + seconds{time % 100};
    return true;
}

} // namespace

StudyColorCondition::Moment StudyColorCondition::localNow() {
    return util::localNow();
}

StudyColorCondition* StudyColorCondition::clone() const {
    auto* copy = new StudyColorCondition;
    copy->assign(*this);
    // These fields lie outside the list of conditions, so they are copied one by one; a new field
    // needs a line here too.
    copy->dateTerm = dateTerm;
    copy->oneDay = oneDay;
    copy->textColor = textColor;
    copy->hasTextColor = hasTextColor;
    copy->backColor = backColor;
    copy->hasBackColor = hasBackColor;
    return copy;
}

void StudyColorCondition::set(int term, bool exactDay, StudyConditionList& conditions) {
    dateTerm = term;
    oneDay = exactDay;
    StudyConditionList none(true);
    // Emptying this list first means the second swap hands the caller an empty list, not the old
    // conditions.
    none.swapConditions(*this); // the old conditions go with none
    swapConditions(conditions);
}

bool StudyColorCondition::isValid() const {
    return dateTerm >= 0 || !empty();
}

bool StudyColorCondition::matches(const StudyInfo& study, Moment now) const {
    if (dateTerm >= 0) {
        Moment moment;
        if (!studyMoment(study, moment)) {
            return false;
        }
        // Whole 24-hour periods, cut toward zero: a study in the future counts negative.
        const long long elapsed = (now - moment).count() / 86400;
        // With dateTerm 2, a study 53 hours old gives 190800 / 86400 = 2 and passes with or
        // without oneDay; at 72 hours it gives 3 and fails both. At 20 hours it gives 0, which
        // passes only without oneDay.
        if (oneDay ? elapsed != dateTerm : elapsed > dateTerm) {
            return false;
        }
    }
    // A study that failed the term has already returned. With neither term nor conditions nothing
    // matches, so a blank condition colours no row.
    if (empty()) {
        return dateTerm >= 0;
    }
    bool result = front()->matches(study);
    for (size_t i = 1; i < size(); ++i) {
        const StudyCondition* condition = (*this)[i];
        // "A or B and C" is taken as (A or B) and C: with A true and C false the result is false.
        // A condition that could not change the result is not evaluated.
        if (condition->isOr()) {
            if (!result && condition->matches(study)) {
                result = true;
            }
        } else if (result && !condition->matches(study)) {
            result = false;
        }
    }
    return result;
}

std::string StudyColorCondition::getDisplayText() const {
    std::string text;
    if (dateTerm == 0) {
        text = util::getMessage(kTodayMessage);
    } else if (dateTerm > 0) {
        // Without oneDay the term is an upper limit counted from 0, so dateTerm 2 spans three
        // periods and shows 3; with oneDay it shows 2.
        text = oneDay ? std::to_string(dateTerm) + " " + util::getMessage(kDaysAgoMessage)
                      : std::to_string(dateTerm + 1) + " " + util::getMessage(kDaysMessage);
    }
    const std::string sentence = StudyConditionList::getDisplayText();
    if (!sentence.empty()) {
        if (!text.empty()) {
            text += util::getMessage(msg::kAnd);
        }
        text += sentence;
    }
    return text;
}

void StudyColorCondition::loadIni(const IniFile& ini, const std::string& section) {
    dateTerm = ini.getInt(section, "StudyDateTerm", -1);
    oneDay = ini.getBool(section, "StudyDateOneDay", false);
    StudyConditionList::loadIni(ini, section);
    hasBackColor = !ini.getValue(section, "BACK", "").empty();
    if (hasBackColor) {
        backColor = ini.getColor(section, "BACK", kBlack);
    }
    hasTextColor = !ini.getValue(section, "TEXT", "").empty();
    if (hasTextColor) {
        textColor = ini.getColor(section, "TEXT", kWhite);
    }
}

void StudyColorCondition::saveIni(IniFile& ini, const std::string& section) const {
    // Clearing first keeps old keys from being read back: an absent term or colour is simply not
    // written, and loadIni takes its absence as none.
    ini.removeSection(section, false);
    if (dateTerm >= 0) {
        ini.setInt(section, "StudyDateTerm", dateTerm);
        if (oneDay) {
            ini.setBool(section, "StudyDateOneDay", true);
        }
    }
    StudyConditionList::saveIni(ini, section);
    if (hasBackColor) {
        ini.setColor(section, "BACK", backColor);
    }
    if (hasTextColor) {
        ini.setColor(section, "TEXT", textColor);
    }
}
