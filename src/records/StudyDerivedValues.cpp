// The display columns and numbers a study derives from the columns its source filled.
#include <cstring>
#include <ctime>

#include "core/text/DateUtil.h"
#include "core/text/TextUtil.h"
#include "records/RecordText.h"
#include "records/StudyInfo.h"

namespace {

// The name is taken by value, so the stored column keeps its carets: "A^B" is returned as "A B".
std::string blanksForCarets(std::string name) {
    for (char& c : name)
        if (c == '^')
            c = ' ';
    return name;
}

} // namespace

// The compact date comes first because the date number and display column 117 are both made from
// it. YYYY-MM-DD becomes YYYYMMDD by skipping positions 4 and 7, whatever the separators are; a
// text of another length counts as no date.
void StudyInfo::deriveDateTime() {
    const std::string date = util::trimRight(getValue(13));
    if (date.size() == 8)
        m_compactStudyDate = date;
    else if (date.size() == 10) // a separator after the year and one after the month
        m_compactStudyDate = date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2);
    else
        m_compactStudyDate.clear();
    // An empty compact date gives 0 here.
    m_studyDateNumber = static_cast<unsigned>(records::lenientInt(m_compactStudyDate));
    // The time number stays 0 unless both display texts turn out non-empty below.
    m_studyTimeNumber = 0;

    setValue(117, util::convertDate(m_compactStudyDate, true));
    setValue(118, util::convertTime(util::trimRight(getValue(14)), true));
    std::string combined = getValue(117);
    // A study without a date shows no date and time, even when it has a time.
    if (!getValue(117).empty() && !getValue(118).empty()) {
        combined += " " + getValue(118);
        m_studyTimeNumber = static_cast<unsigned>(records::lenientInt(util::parseDisplayTime(getValue(118))));
    }
    setValue(119, combined);
}

// The age at the study date; getAgeToday() uses the same column 9 with the current date and stores
// nothing.
void StudyInfo::deriveAge() {
    setValue(116, util::calcAge(getValue(13), getValue(9)));
}

std::string StudyInfo::getAgeToday() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char today[16];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    std::snprintf(today, sizeof today, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return util::calcAge(today, getValue(9));
}

// Both measures are reset first, and each display column is written in either branch, so nothing
// remains from an earlier fill.
void StudyInfo::deriveBodyMeasures() {
    m_measures[kHeight] = {};
    m_measures[kWeight] = {};
    // Column 31 serves only when 56 is empty. Zero or text without a number counts as no height.
    const double height = records::lenientDouble(getValueOr(56, 31));
    if (height != 0.0) {
        // Values below 10 are metres.
        m_measures[kHeight] = {true, height < 10.0 ? height * 100.0 : height};
        // A height of 1.75 is kept as 175.0 and shown as "175.00".
        setValue(121, records::formatNumber("%.02lf", m_measures[kHeight].value));
    } else {
        setValue(121, "");
    }
    const double weight = records::lenientDouble(getValueOr(57, 32));
    if (weight != 0.0) {
        m_measures[kWeight] = {true, weight};
        setValue(122, records::formatNumber("%.02lf", weight));
    } else {
        setValue(122, "");
    }
    // The body mass index needs both values; requiring a valid, non-zero height also rules out a
    // division by zero. 70 kg at 175 cm gives 70 / (1.75 * 1.75), shown as "22.86".
    if (m_measures[kHeight].valid && m_measures[kWeight].valid) {
        const double metres = m_measures[kHeight].value / 100.0;
        setValue(128, records::formatNumber("%.02lf", weight / (metres * metres)));
    } else {
        setValue(128, "");
    }
}

void StudyInfo::deriveRadiopharmaceuticalValues() {
    struct Source {
        int column;
        Measure measure;
        double scale;
    };
    // The total dose arrives in MBq and is kept in Bq.
    static const Source sources[] = {{61, kMeasure61, 1.0},
                                     {60, kRadiopharmaceuticalStartTime, 1.0},
                                     {62, kRadionuclideTotalDose, 1000000.0},
                                     {63, kRadionuclideHalfLife, 1.0}};
    // Any non-empty text makes a measure valid, so "0" is a known zero here, unlike for height and
    // weight. A dose text of "370" is stored as 370000000.
    for (const Source& source : sources) {
        m_measures[source.measure] = {};
        const std::string& text = getValue(source.column);
        if (!text.empty())
            m_measures[source.measure] = {true, records::lenientDouble(text) * source.scale};
    }
}

// The main name is the first non-empty one of columns 7, 4, 5 and 6. The second line takes a
// reading of it: phonetic before alphabetic under an ideographic name, alphabetic under a phonetic
// one, and nothing when the alphabetic name is already the main one.
void StudyInfo::deriveDisplayNames() {
    const std::string ideographic = blanksForCarets(getValue(4));
    const std::string phonetic = blanksForCarets(getValue(5));
    const std::string alphabetic = blanksForCarets(getValue(6));
    const std::string unicode = blanksForCarets(getValue(7));
    std::string primary = unicode.empty() ? ideographic : unicode;
    std::string secondary;
    if (!primary.empty()) {
        secondary = phonetic.empty() ? alphabetic : phonetic;
    } else if (!phonetic.empty()) {
        primary = phonetic;
        secondary = alphabetic;
    } else {
        primary = alphabetic;
    }
    // Both columns are written even when empty, which clears names from an earlier fill.
    setValue(112, primary);
    setValue(113, secondary);
}
