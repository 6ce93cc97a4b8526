/*
 * Decides whether the duplicate studies of a search are folded and by which key, and can report
 * the outcome. Until load has switched it on, unify does nothing and returns false. unify selects
 * the list's folding method and passes this object along as the filter that answers for each AE
 * title. The filter's title set is built on first need from one of two "/"-separated lists and
 * lives until the next load. The report is made after folding, from the merged studies that the
 * list entries then hold.
 */
#include "net/StudyUnify.h"

#include <cstdio>

#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "platform/desktop/Desktop.h"
#include "records/columns/StudyColumn.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

void StudyUnify::load(const IniFile& ini) {
    // isTargetAE rebuilds the set only when it is empty, so titles left from earlier settings
    // would go on filtering.
    m_aeSet.clear();
    const char* section = "STUDY_UNIFY";
    m_use = ini.getBool(section, "USE", false);
    m_key = ini.getInt(section, "STUDY_UNIFY_KEY", 0, 0, 0);
    m_aeFilter = ini.getBool(section, "AE_FILTER", false);
    // The default of -1 marks a missing type, which the check below tells apart from a 0 that was
    // set.
    m_aeFilterType = ini.getInt(section, "AE_FILTER_TYPE", -1, 0, 0);
    m_includeList = ini.getValue(section, "AE", "");
    m_excludeList = ini.getValue(section, "AE_EXCLUDE", "");
    m_dump = ini.getBool(section, "DUMP", false);
    // Older settings name only the include list: a date-keyed unify then filters by it.
    if (m_aeFilterType < 0) {
        m_aeFilterType = 0;
        if (m_key == 0 && !m_includeList.empty())
            m_aeFilter = true;
    }
}

// Blanks around titles and empty pieces are dropped: "A/ B//" gives A and B.
void StudyUnify::buildAESet(const std::string& list) const {
    m_aeSet.clear();
    std::vector<std::string> pieces;
    util::split(pieces, list, "/");
    for (const std::string& piece : pieces) {
        std::string title = util::trim(piece);
        if (!title.empty())
            m_aeSet.insert(std::move(title));
    }
}

// With folding on, a title is refused only if it is missing from the include list (type 0) or
// found in the exclude list (type 1). An empty list filters nothing.
bool StudyUnify::isTargetAE(const std::string& aeTitle) const {
    if (!m_use)
        return false;
    if (m_aeFilter) {
        if (m_aeFilterType == 0 && !m_includeList.empty()) {
            if (m_aeSet.empty())
                buildAESet(m_includeList);
            // A list of separators alone, such as "//", is not empty but yields no titles, so each
            // title is refused here.
            if (m_aeSet.count(aeTitle) == 0)
                return false;
        } else if (m_aeFilterType == 1 && !m_excludeList.empty()) {
            if (m_aeSet.empty())
                buildAESet(m_excludeList);
            if (m_aeSet.count(aeTitle) != 0)
                return false;
        }
    }
    return true;
}

// True means that a folding method ran, not that it found duplicates.
bool StudyUnify::unify(StudyInfoList& list) {
    if (!m_use)
        return false;
    if (m_key == 0)
        list.unifyByStudyDate(*this);
    else if (m_key == 1)
        list.unifyByAccessionNumber(*this);
    else
        return false;
    if (m_dump)
        dumpMergeReport(list);
    return true;
}

std::string StudyUnify::makeMergeReport(const StudyInfoList& list, std::time_t now) {
    std::string report;
    for (const StudyInfo* study : list) {
        const StudyInfoList* merged = study->getMergedStudies();
        if (merged == nullptr || merged->empty())
            continue;
        // The header is written at the first folded entry, which keeps the report empty when there
        // is none.
        if (report.empty()) {
            std::tm local{};
            localtime_r(&now, &local);
            char header[64];
            std::strftime(header, sizeof header, "Merge studies [%Y/%m/%d %H:%M:%S]\n", &local);
            report = header;
        }
        report += "\n";
        bool first = true;
        for (const StudyInfo* member : *merged) {
            char date[16];
            std::snprintf(date, sizeof date, "%08u", member->getStudyDateNumber());
            // In each group "*" marks the first member and "+" the others; the columns are
            // separated by tabs.
            report += std::string(first ? "*\t" : "+\t") + std::to_string(member->getSourceKind()) + "\t" +
                      member->getValue(StudyColumn::ServerName) + "\t" +
                      member->getValue(StudyColumn::PatientId) + "\t" +
                      member->getValue(StudyColumn::AeTitleReceived) + "\t" + date + "\t" +
                      member->getValue(StudyColumn::AccessionNo) + "\t" +
                      member->getValue(StudyColumn::ExamId) + "\n";
            first = false;
        }
    }
    return report;
}

void StudyUnify::dumpMergeReport(const StudyInfoList& list) const {
    const std::string report = makeMergeReport(list, clock());
    // Returning here leaves the clipboard's present content alone when nothing was folded.
    if (report.empty())
        return;
    platform::desktop::Clipboard& clipboard = platform::desktop::clipboard();
    // A clipboard that cannot be opened or emptied is left alone.
    if (clipboard.clear())
        clipboard.setText(report);
}
