/*
 * Fills, compares, masks and merges the rows of the patient list. A row gets its received columns
 * through setValue or, in addStudies, from the first study handed to it; buildDerivedValues then
 * makes the display names, the age and the display dates out of them. mergePatients joins two
 * lists by patient ID and passes the studies of a known patient through addStudies, which also
 * keeps the count column in step. The column table is one static object shared by all rows, so new
 * titles show wherever it is used.
 */
#include "records/study/PatientInfo.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/text/DateUtil.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

namespace {

// The numbers are positions among the row's values and must stay below kColumnCount, 25. Positions
// 10, 19 to 21 and 23 have no name here. mergePatients reads the ID as a plain 0, so kId cannot
// move alone.
enum PatientColumn : int {
    kId = 0,
    kName = 1,
    kKana = 2,
    kAlphabet = 3,
    kSex = 4,
    kBirthDate = 5,
    kComment = 6,
    kStudyCount = 7,
    kStudyDate = 8,
    kGroupId = 9,
    kDisplayName = 11,
    kSecondName = 12,
    kBirthDateDisplay = 13,
    kStudyDateDisplay = 14,
    kAge = 15,
    kInstitution = 16,
    kOtherId = 17,
    kAccessionNo = 18,
    kGeneric = 22,
    kNameUnicode = 24,
};

// clang-format off
constexpr ListColumnSource kPatientColumns[] = {
    {0, 2, nullptr, "PATIENT_ID", kId, kCompareText, kAlignLeft, 70, "00100020LO", false},
    {0, 3, nullptr, "NAME", kDisplayName, PatientInfo::kCompareNameKey, kAlignLeft, 100, "00100010PN", false},
    {0, 4, nullptr, "KANJI", kName, kCompareText, kAlignLeft, 70, "00100010PN", false},
    {0, 5, nullptr, "KANA", kKana, kCompareText, kAlignLeft, 70, "00100010PN", false},
    {0, 6, nullptr, "ALPHABET", kAlphabet, kCompareText, kAlignLeft, 70, "00100010PN", false},
    {0, 7, nullptr, "SEX", kSex, kCompareText, kAlignLeft, 30, "00100040CS", false},
    {0, 8, nullptr, "BIRTHDAY", kBirthDateDisplay, kCompareDateTime, kAlignLeft, 80, "00100030DA", false},
    {0, 10, nullptr, "COMMENT", kComment, kCompareText, kAlignLeft, 100, "00104000LT", false},
    {0, 91, nullptr, "COUNT", kStudyCount, kCompareInteger, kAlignRight, 50, "00201200IS", false},
    {0, 32, nullptr, "HOSPITAL", kInstitution, kCompareText, kAlignLeft, 70, "00080080LO", false},
    {0, 92, nullptr, "STUDY_DATE", kStudyDateDisplay, kCompareDateTime, kAlignLeft, 80, "00080020DA", false},
    {0, 93, nullptr, "OTHER_ID", kOtherId, kCompareText, kAlignLeft, 70, "00101000LO", false},
    {0, 15, nullptr, "ACCESSION_NO", kAccessionNo, kCompareText, kAlignLeft, 100, "00080050SH", false},
    {0, 16, nullptr, "ACCESSION_NUM", kAccessionNo, kCompareInteger, kAlignLeft, 100, "00080050SH", false},
    {0, 3021, nullptr, "RESERVE", kGeneric, kCompareText, kAlignLeft, 100, "00081030LO", false},
};
// clang-format on

void replaceCarets(std::string text, PatientInfo& patient, int column) {
    // DICOM person names separate their parts with "^", so "DOE^JANE" becomes "DOE JANE". The text
    // is a copy, which lets the caller write back to the column it was read from.
    std::replace(text.begin(), text.end(), '^', ' ');
    patient.setValue(column, std::move(text));
}

} // namespace

PatientInfo::PatientInfo() : TreeItem(kColumnCount), m_studies(std::make_unique<StudyInfoList>(true)) {}

// Defined here because the header only declares StudyInfoList, and the unique_ptr needs the
// complete type to delete it.
PatientInfo::~PatientInfo() = default;

bool PatientInfo::isMasked(int column, int level) const {
    if (level <= 0)
        return false;
    // Sex, age, comment and the study columns fall through to the default and stay readable at
    // each level. A new column that identifies the patient has to be added to one of the lists, or
    // it shows unmasked.
    switch (column) {
    case kId:
    case kName:
    case kKana:
    case kAlphabet:
    case kBirthDate:
    case kDisplayName:
    case kSecondName:
    case kBirthDateDisplay:
    case kNameUnicode:
        return true;
    case kInstitution:
    case kOtherId:
    case kAccessionNo:
        return level >= 2;
    default:
        return false;
    }
}

int PatientInfo::compare(const TreeItem& other, int compareType, int column, bool descending) const {
    if (compareType != kCompareNameKey)
        return TreeItem::compare(other, compareType, column, descending);
    // Both names are joined into one key, so rows with the same phonetic name are ordered by the
    // alphabet name.
    const std::string mine = getValue(kKana) + getValue(kAlphabet);
    const std::string theirs = other.getValue(kKana) + other.getValue(kAlphabet);
    // Decided before the direction is looked at: a row without either name gets 1 in ascending and
    // descending order alike and stays behind the named rows. Two such rows are equal.
    if (mine.empty() || theirs.empty())
        return mine.empty() == theirs.empty() ? 0 : (mine.empty() ? 1 : -1);
    const int order = compareBytes(mine, theirs);
    return descending ? -order : order;
}

void PatientInfo::buildDerivedValues() {
    // The carets go first because the display names below are copied from these columns.
    for (int column : {kKana, kAlphabet, kName, kNameUnicode})
        replaceCarets(getValue(column).str(), *this, column);
    // The display name is the first filled one of name, phonetic name and alphabet name. The
    // second name comes from those further down that order, and is cleared when only the alphabet
    // name is left.
    if (!getValue(kName).empty()) {
        setValue(kDisplayName, getValue(kName));
        setValue(kSecondName, getValueOr(kKana, kAlphabet));
    } else if (!getValue(kKana).empty()) {
        setValue(kDisplayName, getValue(kKana));
        setValue(kSecondName, getValue(kAlphabet));
    } else {
        setValue(kDisplayName, getValue(kAlphabet));
        setValue(kSecondName, "");
    }
    setValue(kAge, computeAge());
    // Both display dates are made from the received columns, which stay as they are, so this
    // method can run again after a change.
    setValue(kBirthDateDisplay, util::convertDate(getValue(kBirthDate).str(), true));
    setValue(kStudyDateDisplay, util::convertDate(getValue(kStudyDate).str(), true));
}

std::string PatientInfo::computeAge() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char compact[32];
    // The date is built as eight digits, for example 20240305 for 5 March 2024. The other branch
    // still leaves a terminated text in the buffer when the local time cannot be had.
    if (localtime_r(&now, &local))
        std::snprintf(compact, sizeof compact, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday);
    else
        std::snprintf(compact, sizeof compact, "%04d%02d%02d", -1, -1, -1);
    return util::calcAge(util::convertDate(compact, true), getValue(kBirthDate));
}

void PatientInfo::setFromStudy(const StudyInfo& study) {
    using enum StudyColumn;
    // Each pair is the patient column, then the study column. The display name and display dates
    // arrive ready made; the second name, the age and the study count are not copied and keep
    // their values.
    const std::pair<int, StudyColumn> copies[] = {
        {kId, PatientId},
        {kDisplayName, ViewName},
        {kBirthDateDisplay, Birthday},
        {kName, Name},
        {kKana, Kana},
        {kAlphabet, Alphabet},
        {kSex, Sex},
        {kBirthDate, BirthDateReceived},
        {kComment, PatientComment},
        {kStudyDate, StudyDateReceived},
        {kStudyDateDisplay, StudyDate},
        {kInstitution, InstitutionName},
        {kOtherId, OtherId},
        {kAccessionNo, AccessionNo},
        {kGroupId, GroupId},
        {kNameUnicode, NameUnicode},
    };
    for (const auto& [column, studyColumn] : copies)
        setValue(column, study.getValue(studyColumn));
}

void PatientInfo::addStudies(const StudyInfoList* studies) {
    if (!studies || studies->empty())
        return;
    // This has to come before the merge, after which the own list would no longer be empty. A row
    // that has an ID but no studies yet is also overwritten from the first study.
    if (m_studies->empty() || getValue(kId).empty())
        setFromStudy(*studies->front());
    m_studies->merge(*studies);
    // Counted from the merged list, not added up, so the column agrees with whatever the merge
    // kept.
    setValue(kStudyCount, std::to_string(m_studies->size()));
}

ListColumn* PatientInfo::getColumnTable() {
    // Built on the first call and not resized here afterwards, so the returned pointer stays
    // valid.
    static std::vector<ListColumn> table = buildListColumns(kPatientColumns);
    return table.data();
}

void PatientInfo::applyColumnTitles(const std::map<std::string, std::string>& titles) {
    applyListColumnTitles(getColumnTable(), titles);
}

PatientInfoList::~PatientInfoList() {
    if (m_ownsItems)
        for (PatientInfo* patient : *this)
            delete patient;
}

void PatientInfoList::mergePatients(PatientInfoList& other) {
    // The index advances only when the patient stays in the other list; after an erase the next
    // patient has moved into the same place.
    for (std::size_t at = 0; at < other.size();) {
        PatientInfo* patient = other[at];
        const std::string id = stripLeadingZeros(patient->getValue(0).str());
        // The search also sees patients moved here earlier in this run, so of two rows with the
        // same ID in the other list the first moves and the second gives it its studies.
        const auto same = std::find_if(begin(), end(), [&](const PatientInfo* mine) {
            return stripLeadingZeros(mine->getValue(0).str()) == id;
        });
        if (same != end()) {
            (*same)->addStudies(&patient->getStudies());
            ++at;
        } else {
            // Only the pointer leaves the other list. From here on this list's ownership flag
            // decides whether the patient is deleted.
            other.erase(other.begin() + static_cast<std::ptrdiff_t>(at));
            push_back(patient);
        }
    }
}

// "00120" gives "120". A text of zeros alone gives an empty text, so the IDs "0" and "000" count
// as the same patient.
std::string stripLeadingZeros(const std::string& text) {
    const auto first = text.find_first_not_of('0');
    return first == std::string::npos ? std::string() : text.substr(first);
}
