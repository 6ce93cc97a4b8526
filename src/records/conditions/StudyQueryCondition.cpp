/*
 * Copies, loads and saves the fixed search fields that sit beside the inherited list of
 * conditions. One table pairs each text member with its key, so loading and saving cannot drift
 * apart. Only assign, and clone through it, also handles the inherited conditions.
 */
#include "records/conditions/StudyQueryCondition.h"

#include "core/settings/IniFile.h"

#include <array>
#include <utility>

namespace {

// The text members with their keys, in stored order.
template <typename Set> auto textMembers(Set& set) {
    using Member = decltype(&set.name);
    // The pointers refer into the given set and must not outlive it. A const set yields pointers
    // to const, which lets saveIni use the same table.
    return std::array<std::pair<const char*, Member>, 11>{{
        {"NAME", &set.name},
        {"PATIENT_ID", &set.patientId},
        {"PATIENT_NAME", &set.patientName},
        {"ACCESSION_NO", &set.accessionNo},
        {"EXTRA1:KEY", &set.extraKey1},
        {"EXTRA1:VALUE", &set.extraValue1},
        {"EXTRA2:KEY", &set.extraKey2},
        {"EXTRA2:VALUE", &set.extraValue2},
        {"MODALITY", &set.modality},
        {"FROM", &set.dateFrom},
        {"TO", &set.dateTo},
    }};
}

} // namespace

// clone relies on this copy too, so a new member must be added here as well.
void StudyQueryCondition::assign(const StudyQueryCondition& other) {
    StudyConditionList::assign(other);
    name = other.name;
    patientId = other.patientId;
    patientName = other.patientName;
    accessionNo = other.accessionNo;
    extraKey1 = other.extraKey1;
    extraValue1 = other.extraValue1;
    extraKey2 = other.extraKey2;
    extraValue2 = other.extraValue2;
    dayCount = other.dayCount;
    dayOnly = other.dayOnly;
    dateFrom = other.dateFrom;
    dateTo = other.dateTo;
    modality = other.modality;
}

StudyQueryCondition* StudyQueryCondition::clone() const {
    auto* copy = new StudyQueryCondition;
    copy->assign(*this);
    return copy;
}

void StudyQueryCondition::loadIni(const IniFile& ini, const std::string& section) {
    for (const auto& [key, member] : textMembers(*this)) {
        *member = ini.getValue(section, key, "");
    }
    // Stored dates take precedence: if either is present, DAY and ONLY are not read and those
    // members keep their values.
    if (dateFrom.empty() && dateTo.empty()) {
        dayCount = ini.getInt(section, "DAY", 0);
        if (dayCount > 0) {
            dayOnly = ini.getBool(section, "ONLY", false);
        }
    }
}

void StudyQueryCondition::saveIni(IniFile& ini, const std::string& section) const {
    for (const auto& [key, member] : textMembers(*this)) {
        ini.setValue(section, key, *member);
    }
    ini.setInt(section, "DAY", dayCount);
    ini.setBool(section, "ONLY", dayOnly);
}
