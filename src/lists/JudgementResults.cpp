/*
 * Deletes the stored judgement results of the selected studies or exports them as CSV files. Both
 * commands first pass usable(), ask the user, and then go through the studies one by one, so
 * trouble with one study does not stop the rest. File paths are built from study values and come
 * back empty when they fail a check; callers must test for that before using a path.
 */
#include "lists/JudgementResults.h"

#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "lists/StudyCommandHost.h"
#include "lists/StudyDialogs.h"
#include "lists/StudyViewRules.h"
#include "localdb/LocalDB.h"
#include "localdb/StorePaths.h"
#include "platform/base/MessageBox.h"
#include "records/study/StudyInfo.h"

namespace {

constexpr const char* kJudgementResultsSection = "VELTO";
constexpr char kNameReplacement = '_';

} // namespace

JudgementResults::JudgementResults(StudyCommandHost& host, StudyDialogs* dialogs, const IniFile& local,
                                   IniFile& previous, LogWriter* log)
    : m_host(host), m_dialogs(dialogs), m_local(local), m_previous(previous), m_log(log) {}

std::string JudgementResults::judgementFolder() const {
    // The default is joined to programFolder() without a separator, so that folder has to end with
    // one.
    return FileUtil::addBackslash(
        m_local.getValue(kJudgementResultsSection, "ROOT", m_host.programFolder() + "velto/"));
}

std::string JudgementResults::judgementFile(const std::string& folder, const StudyInfo& study) const {
    const std::string uid = study.getValue(StudyColumn::StudyIuid).str();
    if (!storepaths::isValidUid(uid, true)) {
        return {};
    }
    const std::string path = folder + uid + ".ini";
    // A second check on the finished path, after the UID check: UID 1.2.3 gives 1.2.3.ini,
    // accepted only if it still lies under the folder.
    return storepaths::liesUnder(path, folder) ? path : std::string();
}

std::string JudgementResults::csvFile(const std::string& folder, const StudyInfo& study) const {
    const std::string patient =
        FileUtil::toValidFileName(study.getValue(StudyColumn::PatientId).str(), kNameReplacement);
    const std::string visit =
        FileUtil::toValidFileName(study.getValue(StudyColumn::VeltoVisit).str(), kNameReplacement);
    // Patient 123 with visit 2 gives 123_2.csv. Studies that share patient and visit get the same
    // path.
    const std::string path = folder + patient + "_" + visit + ".csv";
    return storepaths::liesUnder(path, folder) ? path : std::string();
}

bool JudgementResults::usable(const std::vector<StudyInfo*>& studies) const {
    // deleteResults() uses localDB() without testing it again and relies on this check for a
    // non-null pointer.
    return !studies.empty() && m_host.judgementFeature() && m_host.localDB() != nullptr;
}

void JudgementResults::logSkipped(const char* what, const StudyInfo& study) const {
    if (m_log != nullptr) {
        m_log->writeFormat(
            LOG_ERROR, "No %s for study \"%s\" of patient \"%s\": its names cannot name a file there", what,
            study.getValue(StudyColumn::StudyIuid).c_str(), study.getValue(StudyColumn::PatientId).c_str());
    }
}

bool JudgementResults::deleteResults(const std::vector<StudyInfo*>& studies) {
    if (!usable(studies)) {
        return false;
    }
    const std::string folder = judgementFolder();
    const int count = static_cast<int>(studies.size());
    if (platform::messageBox(studyview::countText(count > 1 ? msg::kDeleteMany : msg::kDeleteOne, count), {},
                             platform::kMbYesNo) != platform::kIdYes) {
        return false;
    }
    for (StudyInfo* study : studies) {
        // The database entry is cleared first and in any case; a UID that cannot name a file costs
        // only the file removal, which is logged.
        m_host.localDB()->clearJudgement(study->getValue(StudyColumn::StudyIuid).str());
        const std::string file = judgementFile(folder, *study);
        if (file.empty()) {
            logSkipped("judgement file", *study);
        } else if (util::fileExists(file)) {
            FileUtil::removeFile(file.c_str());
        }
    }
    return true;
}

bool JudgementResults::writeCsv(QWidget* parent, const std::vector<StudyInfo*>& studies) {
    if (!usable(studies) || m_dialogs == nullptr) {
        return false;
    }
    std::string chosen;
    if (!m_host.chooseFolder(m_previous.getValue(kJudgementResultsSection, "CSVPATH", ""),
                             util::getMessage(msg::kChooseFolder), chosen)) {
        return false;
    }
    // Stored before the next question, so the chosen folder is remembered even when the user
    // cancels there.
    m_previous.setString(kJudgementResultsSection, "CSVPATH", chosen);
    const std::string csvFolder = FileUtil::addBackslash(chosen);
    const std::string folder = judgementFolder();
    const int answer =
        platform::messageBox(util::getMessage(msg::kRecalculate), {}, platform::kMbYesNoCancel);
    if (answer == platform::kIdCancel) {
        return false;
    }
    // Yes measures again, No takes the results as stored; Cancel has already returned.
    const bool remeasure = answer == platform::kIdYes;
    for (StudyInfo* study : studies) {
        const std::string judgement = judgementFile(folder, *study);
        const std::string csv = csvFile(csvFolder, *study);
        if (judgement.empty() || csv.empty()) {
            logSkipped(judgement.empty() ? "judgement file" : "CSV file", *study);
            continue;
        }
        // Only a new measurement needs the series images. When they cannot be loaded, the study is
        // left out and the loop goes on.
        if (remeasure && !m_host.loadSeriesImages(*study)) {
            continue;
        }
        // A failed write is logged and does not change the result: true means the loop ran to its
        // end, not that a CSV file exists for each study.
        if (!m_dialogs->writeJudgementCsv(judgement, *study, remeasure, csv) && m_log != nullptr) {
            m_log->writeFormat(LOG_ERROR, "The judgement CSV \"%s\" could not be written", csv.c_str());
        }
    }
    return true;
}
