#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "controls/CListCtrlEx.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogContext.h"

class PatientInfo;
class PatientInfoList;
class StudyInfo;

namespace dialogs {

/// Links the patient of one study with patients of other IDs (dialog 201): searches the image
/// servers for patients of the same name, birth date and sex, and registers the study's patient
/// and the chosen ones in a link group on the servers ("SavePIDRef.sql"). A new group's ID is
/// the local time, the terminal ID and a serial of "KySerial.ini" taken under the counter
/// file's lock.
class PIDRefDlg : public Dialog {
public:
    static constexpr int kTemplate = 201;
    static constexpr int kMatchName = 2010;
    static constexpr int kMatchBirthDate = 2221;
    static constexpr int kMatchSex = 2228;
    static constexpr int kPatientList = 2058;
    static constexpr int kSearch = 2268;
    static constexpr int kMaxGroupSerial = 999;

    PIDRefDlg(const DialogContext& context, StudyInfo* study);
    ~PIDRefDlg() override;

    StudyInfo* study;
    bool matchName = false;
    bool matchBirthDate = false;
    bool matchSex = false;
    /// The candidates of the last search (owning), null before the first.
    std::unique_ptr<PatientInfoList> patients;
    /// The counter file of the group serial; "KySerial.ini" in the program folder.
    std::string serialFile;

    /// The list of candidate patients (control 2058).
    CListCtrlEx& patientList() const { return *m_list; }
    /// The search condition of the checked boxes; empty when none is checked.
    std::string buildCondition() const;
    /// The ID of a new link group: "%Y%m%d%H%M%S" of the local time, the terminal ID and the
    /// serial in at least three digits.
    static std::string makeGroupId(std::time_t when, const std::string& terminalId, int serial);

    static const DialogTemplate& resource();

protected:
    bool onInitDialog() override;
    void onOK() override;
    void onCommand(int id) override;
    void onDestroy() override;

private:
    void updateData(bool save);
    void onSearch();
    /// The group ID of the study, or a new group's (throws when no serial can be taken).
    std::string groupId() const;

    const DialogContext& m_context;
    /// Owned until the widget takes it in; the widget then deletes it with its children.
    QPointer<CListCtrlEx> m_list;
};

/// Removes every link of the patient on the primary and then every further image server;
/// false, with the user told, when there is no primary server or a server refuses.
bool deletePIDRef(const DialogContext& context, const std::string& patientId);

} // namespace dialogs
