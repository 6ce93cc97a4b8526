/*
 * Holds one set of search conditions and stores it in an ini file under two sections: one for the
 * plain fields, one with the ":Detail" suffix for the condition list. load() and save() use the
 * same keys and the same precedence, a date range before a day count. The preset owns its
 * condition list, so copying clones it.
 */
#include "mainframe/SearchPreset.h"

#include "core/files/LogWriter.h"
#include "core/settings/IniFile.h"

namespace {

const char* const kDetailSuffix = ":Detail";

// A key without a value, or a value without a key, neither makes a preset non-empty nor gets
// saved.
bool complete(const std::string& key, const std::string& value) {
    return !key.empty() && !value.empty();
}

} // namespace

SearchPreset::~SearchPreset() = default;

// Indexes start at 0 and section numbers at 1: index 0 is "PRESET:1".
std::string SearchPreset::sectionName(int index) {
    return "PRESET:" + std::to_string(index + 1);
}

void SearchPreset::clear() {
    for (std::string* text : {&name, &patientId, &patientName, &accessionNumber, &dateFrom, &dateTo,
                              &extraKey1, &extraValue1, &extraKey2, &extraValue2, &modalities})
        text->clear();
    days = 0;
    daysOnly = false;
    dateKind = 0;
    conditions.reset();
}

void SearchPreset::assign(const SearchPreset& other) {
    if (&other == this)
        return;
    name = other.name;
    patientId = other.patientId;
    patientName = other.patientName;
    accessionNumber = other.accessionNumber;
    days = other.days;
    daysOnly = other.daysOnly;
    dateFrom = other.dateFrom;
    dateTo = other.dateTo;
    extraKey1 = other.extraKey1;
    extraValue1 = other.extraValue1;
    extraKey2 = other.extraKey2;
    extraValue2 = other.extraValue2;
    modalities = other.modalities;
    dateKind = other.dateKind;
    conditions.reset(other.conditions ? other.conditions->clone() : nullptr);
}

// The name never counts. With basicOnly a preset holding just modalities, extra keys or detail
// conditions is empty too.
bool SearchPreset::isEmpty(bool basicOnly) const {
    if (!patientId.empty() || !patientName.empty() || !accessionNumber.empty() || !dateFrom.empty() ||
        !dateTo.empty() || days > 0)
        return false;
    if (basicOnly)
        return true;
    return !complete(extraKey1, extraValue1) && !complete(extraKey2, extraValue2) && modalities.empty() &&
           !hasConditions();
}

void SearchPreset::load(const IniFile& ini, int index, LogWriter* log) {
    const std::string section = sectionName(index);
    const auto text = [&](const char* key) { return ini.getValue(section, key, ""); };
    name = text("NAME");
    patientId = text("PATIENT_ID");
    patientName = text("PATIENT_NAME");
    accessionNumber = text("ACCESSION_NO");
    dateFrom = text("FROM");
    dateTo = text("TO");
    days = 0;
    daysOnly = false;
    // DAY counts only when both dates are empty, and ONLY only when DAY is above 0; otherwise the
    // values reset above stay.
    if (dateFrom.empty() && dateTo.empty()) {
        days = ini.getInt(section, "DAY", 0);
        if (days > 0)
            daysOnly = ini.getBool(section, "ONLY", false);
    }
    extraKey1 = text("EXTRA1:KEY");
    extraValue1 = text("EXTRA1:VALUE");
    extraKey2 = text("EXTRA2:KEY");
    extraValue2 = text("EXTRA2:VALUE");
    modalities = text("MODALITY");
    // Drops the list of an earlier load, which would otherwise stay when this index has no detail
    // section.
    conditions.reset();
    const std::string detail = section + kDetailSuffix;
    if (ini.hasSection(detail)) {
        auto list = std::make_unique<StudyConditionList>();
        list->loadIni(ini, detail);
        // The list stops at the first text that names no known field or operator: whatever
        // that file holds from there on never reaches a WHERE text.
        const std::string rejected = "Cond" + std::to_string(list->size() + 1);
        // If two conditions were read, the next key is Cond3; finding it in the file means reading
        // stopped there.
        if (ini.hasKey(detail, rejected) && log != nullptr)
            log->writeFormat(LOG_WARNING, "preset %d: detail condition %s dropped: %s", index + 1,
                             rejected.c_str(), ini.getValue(detail, rejected, "").c_str());
        if (!list->empty())
            conditions = std::move(list);
    }
    // Has to come last, as it looks at the fields just read.
    blank = isEmpty(false);
}

void SearchPreset::save(IniFile& ini, int index) const {
    const std::string section = sectionName(index);
    // put() skips empty values, so without this a field cleared since the last save would keep its
    // old key.
    ini.removeSection(section, false);
    const auto put = [&](const char* key, const std::string& value) {
        if (!value.empty())
            ini.setValue(section, key, value);
    };
    put("NAME", name);
    put("PATIENT_ID", patientId);
    put("PATIENT_NAME", patientName);
    put("ACCESSION_NO", accessionNumber);
    // Both keys are written even if one date is empty; load() needs just one of them to ignore
    // DAY.
    if (!dateFrom.empty() || !dateTo.empty()) {
        ini.setValue(section, "FROM", dateFrom);
        ini.setValue(section, "TO", dateTo);
    } else if (days > 0) {
        ini.setValue(section, "DAY", std::to_string(days));
        ini.setValue(section, "ONLY", daysOnly ? "true" : "false");
    }
    if (complete(extraKey1, extraValue1)) {
        ini.setValue(section, "EXTRA1:KEY", extraKey1);
        ini.setValue(section, "EXTRA1:VALUE", extraValue1);
    }
    if (complete(extraKey2, extraValue2)) {
        ini.setValue(section, "EXTRA2:KEY", extraKey2);
        ini.setValue(section, "EXTRA2:VALUE", extraValue2);
    }
    put("MODALITY", modalities);
    const std::string detail = section + kDetailSuffix;
    ini.removeSection(detail, false);
    if (hasConditions())
        conditions->saveIni(ini, detail);
}
