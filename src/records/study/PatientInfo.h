#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "records/columns/ListColumn.h"
#include "records/rows/TreeItem.h"

class StudyInfo;
class StudyInfoList;

/// A row of the patient list: one patient with the studies collected for it (25 columns; no
/// parent). Rows come from the image server's patient rows or are filled from a study.
class PatientInfo : public TreeItem {
public:
    static constexpr unsigned kColumnCount = 25;
    /// The patient name comparison of the column table (phonetic then alphabet name).
    static constexpr int kCompareNameKey = 4;

    PatientInfo();
    ~PatientInfo() override;

    int getKind() const override { return kRecordPatient; }
    /// Level 1 hides the ID, the names and the birth date; level 2 also the institution, the
    /// other ID and the accession number.
    bool isMasked(int column, int level) const override;
    int compare(const TreeItem& other, int compareType, int column, bool descending) const override;

    /// The display names, age and display dates, after the name columns lose their "^".
    void buildDerivedValues();
    /// Copies the study's patient columns (unmasked).
    void setFromStudy(const StudyInfo& study);
    /// Merges the studies into the patient's own and writes their number into column 7.
    void addStudies(const StudyInfoList* studies);
    /// The age today from the birth date.
    std::string computeAge() const;
    StudyInfoList& getStudies() { return *m_studies; }

    /// The patient column table: 15 keyed rows and the end row, built on first use.
    static ListColumn* getColumnTable();
    /// Retitles the rows whose keys the map holds (the "PATIENTLIST_EX" settings).
    static void applyColumnTitles(const std::map<std::string, std::string>& titles);

private:
    std::unique_ptr<StudyInfoList> m_studies;
};

/// The patients of the patient list; deletes them when it owns its items.
class PatientInfoList : public std::vector<PatientInfo*> {
public:
    explicit PatientInfoList(bool ownsItems) : m_ownsItems(ownsItems) {}
    virtual ~PatientInfoList();
    PatientInfoList(const PatientInfoList&) = delete;
    PatientInfoList& operator=(const PatientInfoList&) = delete;

    /// Folds the other list in: a patient whose ID (leading zeros aside) is already here gives
    /// it its studies and stays in the other list; any other patient moves here.
    void mergePatients(PatientInfoList& other);

private:
    bool m_ownsItems;
};

/// One patient link as the server gives it.
class PatientRefInfo {
public:
    virtual ~PatientRefInfo() = default;
    std::string patientId;
    std::string groupId;
};

/// The text without its leading "0" characters.
std::string stripLeadingZeros(const std::string& text);
