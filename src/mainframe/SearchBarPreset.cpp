// Search presets and the search condition dialog's record going into and out of the bar.
#include "mainframe/ModalityCheckBoxList.h"
#include "mainframe/SearchBar.h"
#include "mainframe/SearchPreset.h"

// Fills the bar from a stored preset and gathers the bar's current conditions back into one.
// Applying first clears the earlier conditions, patient included, so a null preset leaves just a
// cleared bar; the values then go in through the bar's own setters. Storing reads the same fields
// back, but takes the dates as they stand and writes no day count or extra conditions.
void SearchBar::applyPreset(const SearchPreset* preset) {
    clearConditions(false);
    if (preset == nullptr)
        return;
    setItemText(kPatientId, preset->patientId);
    setItemText(kPatientName, preset->patientName);
    setItemText(kAccessionNo, preset->accessionNumber);
    if (!preset->dateFrom.empty() || !preset->dateTo.empty()) {
        setToDateText(preset->dateTo);
        setFromDateText(preset->dateFrom);
    } else if (preset->days > 0) {
        // With days 7 the range runs from today(6) to today(0), seven days counting today; with
        // daysOnly both ends are today(7), a single day.
        setToDateText(today(preset->daysOnly ? preset->days : 0));
        setFromDateText(today(preset->daysOnly ? preset->days : preset->days - 1));
    }
    setExtraKey(0, preset->extraKey1, preset->extraValue1, false);
    setExtraKey(1, preset->extraKey2, preset->extraValue2, false);
    if (m_modalityBoxes)
        m_modalityBoxes->setCheckedModalities(preset->modalities);
    clearExtraConditions();
    if (preset->conditions)
        setExtraConditions(preset->conditions->buildWhere(true), preset->conditions->buildWhere(false));
    setDateKind(getDateKindKey(preset->dateKind));
}

void SearchBar::storeToPreset(SearchPreset& preset) {
    preset.clear();
    preset.patientId = getItemText(kPatientId);
    preset.patientName = getItemText(kPatientName);
    preset.accessionNumber = getItemText(kAccessionNo);
    preset.dateFrom = getFromDate(true);
    preset.dateTo = getToDate(true);
    preset.extraKey1 = getExtraKeyName(0);
    preset.extraValue1 = getExtraValue(0);
    preset.extraKey2 = getExtraKeyName(1);
    preset.extraValue2 = getExtraValue(1);
    preset.modalities = m_modalityBoxes ? m_modalityBoxes->getCheckedModalities() : std::string();
    preset.dateKind = m_dateKind;
}
