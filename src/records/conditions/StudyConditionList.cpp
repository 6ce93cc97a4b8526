/*
 * Manages an ordered list of condition pointers: copying, storing under numbered keys, and joining
 * the conditions into a sentence or a WHERE text. Each condition makes its own piece, and the list
 * adds the joiners from the OR flags. The first contributing condition's flag is not used.
 */
#include "records/conditions/StudyConditionList.h"

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"

#include <memory>

namespace {

std::string condKey(int n) {
    return "Cond" + std::to_string(n);
}

} // namespace

StudyConditionList::~StudyConditionList() {
    deleteConditions();
}

void StudyConditionList::deleteConditions() {
    // A list that does not own its conditions only forgets the pointers.
    if (m_owns) {
        for (StudyCondition* condition : *this) {
            delete condition;
        }
    }
    clear();
}

void StudyConditionList::assign(const StudyConditionList& other) {
    // Without this check, assigning a list to itself would delete the conditions before they could
    // be copied.
    if (&other == this) {
        return;
    }
    deleteConditions();
    for (const StudyCondition* condition : other) {
        push_back(new StudyCondition(*condition));
    }
}

StudyConditionList* StudyConditionList::clone() const {
    auto* copy = new StudyConditionList(m_owns);
    copy->assign(*this);
    return copy;
}

void StudyConditionList::loadIni(const IniFile& ini, const std::string& section) {
    for (int n = 1;; ++n) {
        const std::string text = ini.getValue(section, condKey(n), "");
        if (text.empty()) {
            return;
        }
        auto condition = std::make_unique<StudyCondition>();
        // On failure the unique_ptr deletes the half-read condition, while those already appended
        // stay.
        if (!condition->parseIniText(text)) {
            return;
        }
        push_back(condition.release());
    }
}

void StudyConditionList::saveIni(IniFile& ini, const std::string& section) const {
    int written = 0;
    for (const StudyCondition* condition : *this) {
        // The counter rises only after a write, so skipped conditions leave no gap for loadIni to
        // stop at, and the first one written gets no joiner.
        const std::string text = condition->toIniText(written == 0);
        if (text.empty()) {
            continue;
        }
        ini.setValue(section, condKey(++written), text);
    }
}

std::string StudyConditionList::getDisplayText() const {
    std::string text;
    for (const StudyCondition* condition : *this) {
        if (!text.empty()) {
            text += util::getMessage(condition->isOr() ? msg::kOr : msg::kAnd);
        }
        text += condition->getDisplayText();
    }
    return text;
}

// Each list keeps its own owns flag, so the two flags need to agree.
void StudyConditionList::swapConditions(StudyConditionList& other) {
    std::vector<StudyCondition*>::swap(other);
}

// Neighbours with the same joiner share a group, and a change of joiner closes it and opens the
// next. A, AND B, OR C, AND D becomes ((A) AND (B)) OR ((C) AND (D)), inside one more outer pair.
std::string StudyConditionList::buildWhere(bool local) const {
    std::string result;
    bool freshGroup = true;
    bool previousOr = false;
    bool grouped = false;
    int count = 0;
    for (const StudyCondition* condition : *this) {
        const std::string p = condition->makeSQL(local);
        if (p.empty()) {
            continue;
        }
        if (!result.empty()) {
            const bool isOr = condition->isOr();
            const char* plain = isOr ? " OR " : " AND ";
            // The first joiner within a group sets its kind, so it is not compared with the
            // previous one.
            if (freshGroup) {
                result += plain;
                freshGroup = false;
            } else if (previousOr == isOr) {
                result += plain;
            } else {
                result += isOr ? ") OR (" : ") AND (";
                freshGroup = true;
                grouped = true;
            }
        }
        result += "(" + p + ")";
        ++count;
        previousOr = condition->isOr();
    }
    // Supplies the opening parenthesis of the first group and the closing one of the last.
    if (grouped) {
        result = "(" + result + ")";
    }
    if (count > 1) {
        result = "(" + result + ")";
    }
    return result;
}
