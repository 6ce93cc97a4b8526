/*
 * Finds patients who share the name, birth date or sex of a study's patient and links the chosen
 * ones to that patient under a common group ID. Opening the dialog ticks all criteria and searches
 * at once; a search builds one SQL condition, asks the primary and the further servers and lists
 * the merged candidates. OK takes the study's group ID or makes a new one, then sends it with each
 * chosen patient ID to every server. The list rows point at records held in patients, so the list
 * must be emptied before those records are replaced. deletePIDRef works without the dialog and
 * sends the removal for one patient to the same servers.
 */
#include "dialogs/PIDRefDlg.h"

#include <cstdio>
#include <exception>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "dialogs/StudyServerWrite.h"
#include "dicom/SerialCounterFile.h"
#include "platform/base/MessageBox.h"
#include "records/study/PatientInfo.h"
#include "records/study/StudyInfo.h"
#include "server/PatientLinks.h"
#include "server/ServerMessages.h"
#include "server/ZubRequester.h"

namespace dialogs {

namespace {

using enum StudyColumn;

constexpr const char* kPIDRefDlgSection = "PatientRef";
constexpr const char* kPIDRefDlgDefaultColumns = "PATIENT_ID,NAME,SEX,BIRTHDAY,STUDY_DATE,COUNT,COMMENT";
constexpr const char* kGroupKey = "GROUP";
constexpr const char* kAction = "reference";
/// The patient ID of a candidate.
constexpr int kPatientIdColumn = 0;

/// "column='value'" with the value's quotes doubled.
std::string comparison(const char* column, const std::string& value) {
    return std::string(column) + "='" + escapeSQLQuotes(value) + "'";
}

// Parameters that hand one patient ID and its group to SavePIDRef.sql. Both values go through
// templateValue because they stand inside a string whose parts are separated by "&".
std::string linkParameters(const std::string& patientId, const std::string& group) {
    return "file=SavePIDRef.sql&pid=" + templateValue(patientId) + "&grp=" + templateValue(group);
}

/// The primary server, then the further ones.
std::vector<ZubRequester*> allServers(const DialogContext& context) {
    // The primary pointer is added without a null test and callers dereference each entry, so onOK
    // and deletePIDRef check it before they come here.
    std::vector<ZubRequester*> servers{context.primaryServer};
    servers.insert(servers.end(), context.furtherServers.begin(), context.furtherServers.end());
    return servers;
}

} // namespace

const DialogTemplate& PIDRefDlg::resource() {
    static const DialogTemplate dialog{kTemplate,
                                       "患者関連付け",
                                       330,
                                       200,
                                       false,
                                       {
                                           {-1, ControlKind::Group, "検索条件", 7, 4, 316, 30},
                                           {kMatchName, ControlKind::Check, "氏名", 15, 16, 50, 10},
                                           {kMatchBirthDate, ControlKind::Check, "生年月日", 75, 16, 60, 10},
                                           {kMatchSex, ControlKind::Check, "性別", 145, 16, 50, 10},
                                           {kSearch, ControlKind::Button, "検索", 268, 14, 50, 14},
                                           {kPatientList, ControlKind::Place, "", 7, 40, 316, 132},
                                           {1, ControlKind::DefaultButton, "OK", 219, 179, 50, 14},
                                           {2, ControlKind::Button, "キャンセル", 273, 179, 50, 14},
                                       }};
    return dialog;
}

PIDRefDlg::PIDRefDlg(const DialogContext& context, StudyInfo* study)
    : Dialog(resource()), study(study), serialFile(SerialCounterFile().path()), m_context(context),
      m_list(new CListCtrlEx(PatientInfo::getColumnTable())) {
    // Several candidates can be linked with one OK.
    m_list->setSingleSelect(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
}

PIDRefDlg::~PIDRefDlg() {
    // The rows are the candidates': the list goes before them.
    if (m_list && !m_list->parentWidget())
        delete m_list.data();
}

// With save true the boxes are read into the members; with false the members are written to the
// boxes.
void PIDRefDlg::updateData(bool save) {
    if (save) {
        matchName = controls.isChecked(kMatchName);
        matchBirthDate = controls.isChecked(kMatchBirthDate);
        matchSex = controls.isChecked(kMatchSex);
    } else {
        controls.setChecked(kMatchName, matchName);
        controls.setChecked(kMatchBirthDate, matchBirthDate);
        controls.setChecked(kMatchSex, matchSex);
    }
}

bool PIDRefDlg::onInitDialog() {
    // Without a window the list is not created as a control, but it is still filled and read by
    // the search and by OK.
    if (window) {
        const platform::gfx::RECT place = controls.rect(kPatientList);
        m_list->create(window,
                       QRect(place.left, place.top, place.right - place.left, place.bottom - place.top),
                       kPatientList, false, true);
    }
    if (m_context.commonIni)
        m_list->loadColumns(*m_context.commonIni, kPIDRefDlgSection, "LISTDATA", kPIDRefDlgDefaultColumns,
                            "SORTDATA", "", std::vector<std::string>{});
    // Widths come after the columns they apply to; onDestroy saves them under the same section.
    if (m_context.previousIni)
        m_list->loadColumnWidths(*m_context.previousIni, kPIDRefDlgSection);
    matchName = matchBirthDate = matchSex = true;
    // The boxes must be set before the search, because onSearch starts by reading them back into
    // the members.
    updateData(false);
    onSearch();
    return true;
}

void PIDRefDlg::onCommand(int id) {
    if (id == kSearch)
        onSearch();
}

// Joins the ticked criteria with AND. The result is empty when no box is ticked, or when only the
// name is ticked and the study has no name in any of its three forms; onSearch then refuses to
// search.
std::string PIDRefDlg::buildCondition() const {
    std::string condition;
    if (matchName) {
        // Each form of the name the study has is compared with all three name columns, so a name
        // stored in another column still matches. Two filled forms give six comparisons joined by
        // OR.
        for (const StudyColumn column : {Name, Kana, Alphabet}) {
            const std::string name = study->getValue(column).str();
            if (name.empty())
                continue;
            condition += condition.empty() ? "(" : " OR ";
            condition += comparison("PatientInfo.Patient_Name", name) + " OR " +
                         comparison("PatientInfo.Patient_Kana", name) + " OR " +
                         comparison("PatientInfo.Patient_Alphabet", name);
        }
        // Only name terms are in the text so far, so a non-empty text means a bracket is open. The
        // bracket is needed because AND binds more tightly than OR in SQL: without it, birth date
        // and sex would restrict just the last name comparison.
        if (!condition.empty())
            condition += ")";
    }
    if (matchBirthDate)
        condition += (condition.empty() ? "" : " AND ") +
                     comparison("PatientInfo.Patient_Birth_Date", study->getValue(BirthDateReceived).str());
    if (matchSex)
        condition += (condition.empty() ? "" : " AND ") +
                     comparison("PatientInfo.Patient_Sex", study->getValue(Sex).str());
    return condition;
}

void PIDRefDlg::onSearch() {
    updateData(true);
    const std::string condition = buildCondition();
    // An empty condition stops here, before the list is cleared, so the earlier candidates stay
    // visible.
    if (condition.empty()) {
        message(msg::kNoCondition, platform::kMbOk);
        return;
    }
    // The rows hold pointers to the old PatientInfo records, so they go before patients is
    // replaced.
    m_list->deleteAllItems();
    patients = std::make_unique<PatientInfoList>(true);
    selectRefPatients(m_context.primaryServer, patients.get(), condition);
    for (ZubRequester* further : m_context.furtherServers) {
        PatientInfoList found(true);
        selectRefPatients(further, &found, condition);
        patients->mergePatients(found);
    }
    // The study's own patient normally matches as well and is left out, since linking it to itself
    // has no use.
    const std::string ownId = study->getValue(PatientId).str();
    for (PatientInfo* patient : *patients)
        if (patient->getValue(kPatientIdColumn) != ownId)
            m_list->insertItem(m_list->getItemCount(), patient);
    // A single candidate is selected straight away, so OK can follow without a click in the list.
    if (m_list->getItemCount() == 1) {
        m_list->selectRow(0);
        controls.focus = kPatientList;
    }
}

// Joins 14 digits of local time, the terminal ID and the serial padded to at least three digits:
// terminal "000" and serial 7 end the ID in "000007". The serial tells apart IDs made on one
// terminal within the same second.
std::string PIDRefDlg::makeGroupId(std::time_t when, const std::string& terminalId, int serial) {
    std::tm local{};
    localtime_r(&when, &local);
    char time[32];
    std::strftime(time, sizeof time, "%Y%m%d%H%M%S", &local);
    char text[128];
    std::snprintf(text, sizeof text, "%s%s%03d", time, terminalId.c_str(), serial);
    return text;
}

// onOK calls this inside its try block, so an exception from the counter file is reported as a
// failed registration. Without local settings the terminal counts as "000".
std::string PIDRefDlg::groupId() const {
    const int serial = SerialCounterFile(serialFile).next(kGroupKey, kMaxGroupSerial);
    const std::string terminal =
        m_context.localIni ? m_context.localIni->getValue("UID", "TERMINAL_ID", "000") : "000";
    return makeGroupId(m_context.clock(), terminal, serial);
}

void PIDRefDlg::onOK() {
    const std::vector<int> rows = m_list->getSelectedRows();
    if (rows.empty()) {
        message(msg::kNoSelection, platform::kMbOk);
        return;
    }
    std::vector<const PatientInfo*> chosen;
    // The item data are the PatientInfo pointers that onSearch inserted, which makes the cast
    // valid.
    for (const int row : rows)
        chosen.push_back(static_cast<const PatientInfo*>(m_list->getItemData(row)));
    if (!m_context.primaryServer) {
        message(msg::kNotConnectedWebServer, platform::kMbOk);
        return;
    }
    // An existing group is reused, so the chosen patients join those already linked. Only a study
    // without one gets a new group, and its own patient is then registered on the primary server
    // first; if that fails, no candidate has been sent yet and the dialog stays open.
    std::string group = study->getValue(GroupId).str();
    if (group.empty()) {
        try {
            group = groupId();
            sendExecSql(*m_context.primaryServer, linkParameters(study->getValue(PatientId).str(), group));
        } catch (const std::exception& e) {
            const std::string text = serverMessage(msg::kRegisterFailed, e.what());
            if (m_context.log)
                m_context.log->write(LOG_ERROR, text);
            platform::messageBox(text, {}, platform::kMbOk);
            return;
        }
    }
    std::string joined;
    try {
        const bool everyServer =
            m_context.commonIni &&
            m_context.commonIni->getBool("HOSPITAL_RULE", "SEARCH_PARAMETER_GROUPID", false);
        // Tests the study's own value because group is filled by now. With the setting on, a newly
        // made group is also registered for the study's patient on the further servers; the
        // primary already has it.
        if (everyServer && study->getValue(GroupId).empty())
            for (ZubRequester* further : m_context.furtherServers)
                sendExecSql(*further, linkParameters(study->getValue(PatientId).str(), group));
        // One request goes out for each pair of patient and server: two patients and three servers
        // make six. The IDs are gathered as "101/205" for the action log.
        for (const PatientInfo* patient : chosen) {
            const std::string id = patient->getValue(kPatientIdColumn).str();
            for (ZubRequester* server : allServers(m_context))
                sendExecSql(*server, linkParameters(id, group));
            joined += (joined.empty() ? "" : "/") + id;
        }
    } catch (const std::exception& e) {
        // Requests sent before the failure are not taken back, so the message speaks of a partial
        // save and the dialog stays open.
        if (m_context.log)
            m_context.log->write(LOG_ERROR, serverMessage(msg::kPartlySavedLog, e.what()));
        platform::messageBox(serverMessage(msg::kPartlySaved, e.what()), {}, platform::kMbOk);
        return;
    }
    // Reached only after every request went through, so the action log, written once per server,
    // records completed links.
    endDialog(platform::kIdOk);
    if (m_context.putActionLog) {
        const std::string note = util::getMessage(msg::kRelatedIds) + joined;
        for (ZubRequester* server : allServers(m_context))
            m_context.putActionLog(study, study->getValue(ExamId).str(), kAction, note, server);
    }
}

void PIDRefDlg::onDestroy() {
    if (m_context.previousIni)
        m_list->saveColumnWidths(*m_context.previousIni, kPIDRefDlgSection);
}

// Returns true only when every server took the request. The first exception ends the loop: servers
// earlier in the order have already been sent the deletion, later ones are not asked.
bool deletePIDRef(const DialogContext& context, const std::string& patientId) {
    if (!context.primaryServer) {
        platform::messageBox(util::getMessage(msg::kDeleteNoServer), {}, platform::kMbOk);
        return false;
    }
    try {
        for (ZubRequester* server : allServers(context))
            sendExecSql(*server, "file=DeletePIDRef.sql&pid=" + templateValue(patientId));
    } catch (const std::exception& e) {
        const std::string text = serverMessage(msg::kDeleteFailed, e.what());
        if (context.log)
            context.log->write(LOG_ERROR, text);
        platform::messageBox(text, {}, platform::kMbOk);
        return false;
    }
    return true;
}

} // namespace dialogs
