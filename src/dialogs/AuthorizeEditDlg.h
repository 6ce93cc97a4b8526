#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/Dialog.h"
#include "dialogs/DialogContext.h"

class LoginInfo;

namespace dialogs {

/// What one or several users may do (dialog 162): level, rights mask, feature flags,
/// DICOM-save settings, report group, send-to address and, for a single user, the name. Values
/// that differ between the users show undecided and stay each user's own unless decided. Only
/// the records in memory change; the user management dialog saves them.
class AuthorizeEditDlg : public Dialog {
public:
    static constexpr int kTemplate = 162;
    // Levels.
    static constexpr int kAdmin = 2044;
    static constexpr int kGeneral = 2045;
    static constexpr int kEngineer = 2046;
    static constexpr int kStudent = 2047;
    static constexpr int kGuest = 2063;
    // Controls with rules of their own.
    static constexpr int kName = 2043;
    static constexpr int kDicomSave = 2050;
    static constexpr int kSaveMode = 2267;
    static constexpr int kShortcut = 2319;
    static constexpr int kLocalFirst = 2321;
    static constexpr int kOutputKind = 2311;
    static constexpr int kOutputButton = 2322;
    static constexpr int kSkipCapacity = 2323;
    static constexpr int kExclude = 2320;
    static constexpr int kSendDicom = 2334;
    static constexpr int kListOutput = 2335;
    static constexpr int kAutoSave = 2342;
    static constexpr int kManualSave = 2343;
    static constexpr int kAnnotationSave = 2344;
    static constexpr int kShutterSave = 2338;
    static constexpr int kSearch = 2337;
    static constexpr int kConfig = 2339;
    static constexpr int kStudyComment = 2345;
    static constexpr int kMailTarget = 2266;
    static constexpr int kMail = 2049;
    static constexpr int kReportGroup = 2304;
    static constexpr int kReportLabel = 2305;
    static constexpr int kAllOn = 2241;
    static constexpr int kAllOff = 2242;

    /// One rights box: its control and the mask bit it shows (checked = set).
    struct RightsBox {
        int id;
        std::uint32_t bit;
    };
    /// The 30 rights boxes in their fixed order; 0x4 has none, 0x80000000 is 2335's.
    static const std::array<RightsBox, 30>& rightsBoxes();

    explicit AuthorizeEditDlg(const DialogContext& context);

    /// Edit mode: the records of the selected users (the caller's).
    void setUsers(const std::vector<LoginInfo*>& users);
    /// New-user mode: the one record of the new user.
    void setNewUser(LoginInfo* user);

    static const DialogTemplate& resource();

protected:
    bool onInitDialog() override;
    void onOK() override;
    void onCommand(int id) override;
    void onSelChange(int id) override;

private:
    /// Output kind, output button and skip-capacity of one DICOM-save default.
    struct ModeRecord {
        int outputKind = 2;
        bool outputButton = false;
        bool skipCapacity = true;
    };
    enum class Tri { Off, On, Mixed };

    bool single() const { return m_newUser || m_users.size() == 1; }
    bool option(const char* key) const;
    void hideByOptions();
    void fillReportGroups();
    void showFirstUsers();
    void showNewUser();
    void showModeRecordsOf(const LoginInfo& user);
    /// Shows one DICOM-save default in the output kind, output button and skip-capacity boxes.
    void showModeRecord(const ModeRecord& record);
    void applyTransferDefault(LoginInfo& user) const;
    void setTri(int id, Tri value);
    Tri tri(int id) const;
    void setFlag(int id, const std::vector<bool>& values);
    int modeIndex() const;
    void loadModeRecord(int index);
    void storeModeRecord();

    // Enabling rules, each for the control it is named after.
    void dicomSaveRule();
    void shortcutRule();
    void saveModeRule();
    void levelRule();
    void allRights(bool on);

    bool checkNameAndMail();
    void store(LoginInfo& user, int level, std::int32_t reportItem) const;

    const DialogContext& m_context;
    std::vector<LoginInfo*> m_users;
    bool m_newUser = false;
    std::vector<std::string> m_groups;
    std::array<ModeRecord, 4> m_modes{};
};

} // namespace dialogs
