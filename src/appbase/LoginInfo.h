#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IniFile;
class KyApp;
class LogWriter;
class ZubRequester;

namespace platform {
class SharedMemory;
}

/// Role numbers of a login record; the other parts compare them as a scale.
enum LoginRole : std::int32_t {
    kRoleUnset = -1,    ///< constructed, no user set yet
    kRoleAnonymous = 0, ///< the anonymous record the client publishes
    kRoleGuest = 1,
    kRoleStudent = 2,
    kRoleGeneral = 3,
    kRoleAdmin = 4,
    kRoleEngineer = 5,
    kRoleDefaultFile = 6, ///< only ever read from a sibling's record
};

/// The rights bits of a login record that have a key of their own in the Authorize text.
namespace rights {
inline constexpr std::uint32_t kImage = 0x1;
inline constexpr std::uint32_t kNoPreset = 0x800;   ///< set unless the text names "nopreset"
inline constexpr std::uint32_t kHideMenu = 0x10000; ///< set unless the text names "hideMenu"
inline constexpr std::uint32_t kFixedBar = 0x20000; ///< set unless the text names "fixedBar"
inline constexpr std::uint32_t kInfo = 0x1f0;       ///< "info": wwwl, resrs, offset, spacing, edit
inline constexpr std::uint32_t kInverseKeys = kNoPreset | kHideMenu | kFixedBar;
inline constexpr std::uint32_t kDicom = 0x2;                ///< "dicom": DICOM save
inline constexpr std::uint32_t kRequest = 0x8000;           ///< reading requests
inline constexpr std::uint32_t kOnSendDicom = 0x40000000;   ///< DICOM transfer
inline constexpr std::uint32_t kNonListOutput = 0x80000000; ///< no saving of the study list
} // namespace rights

/// The record of one user: ID, password, name, role, rights, DICOM-save mode and defaults,
/// feature flags and the workstation's segment. The application's record is published to the
/// other programs of the family as an 860-byte shared block (a login record); a per-instance
/// block named by the MD5 hex of the instance name carries that instance's exit flag.
///
/// The other parts read the fields directly. The password read from a sibling's record lives
/// here in memory only: nothing logs it, and this program publishes only anonymous records,
/// whose password field stays zero.
class LoginInfo {
public:
    /// Either argument may be null. The instance hash is taken once, here, from the
    /// application's instance name as it is now.
    LoginInfo(const KyApp* app, LogWriter* logger);
    /// Closes the blocks this record publishes.
    virtual ~LoginInfo();
    LoginInfo(const LoginInfo&) = delete;
    LoginInfo& operator=(const LoginInfo&) = delete;

    /// A copy of the user ID; "dlluser" for an empty one when defaultIfEmpty is set.
    std::string getUserID(bool defaultIfEmpty) const;
    std::string getSegment() const { return segment; }

    // Setters: a null text sets an empty text. Only the password and the name mark the record
    // as modified.
    void setUserID(const char* text);
    void setPassword(const char* text);
    void setUserName(const char* text);
    void setSegment(const char* text);
    void setRights(std::int32_t newRole, std::uint32_t newRights);
    void setModified(bool value) { modified = value; }
    void setSendTo(const char* text);
    void setReport(const char* text);
    void setDicomSaveMode(int mode) { dicomSaveMode = mode; }
    /// index 0..3; other indexes are ignored.
    void setDicomSaveDefaultMode(int index, int value);
    void setDicomSaveUseModeButton(int index, int value);
    void setDicomSaveSkipCalcCapacity(int index, int value);
    void setUseAntAutoSave(bool value) { useAntAutoSave = value; }
    void setUseAnnotationSave(bool value) { useAnnotationSave = value; }
    void setUseShutterSave(bool value) { useShutterSave = value; }
    void setUseSearch(bool value) { useSearch = value; }
    void setUseConfig(bool value) { useConfig = value; }
    void setEnableExcludeSpecifiedStudies(bool value) { enableExcludeSpecifiedStudies = value; }
    void setUseStudyComment(bool value) { useStudyComment = value; }

    /// The Authorize text of a role and rights mask: the role's name, then the keys.
    static std::string formatAuthorize(std::int32_t role, std::uint32_t rights);

    /// The administrator role's name as shown (message 944), in the language last switched to.
    static std::string administratorRoleName();
    /// Reads the administrator role's name again; the language switch calls it.
    static void reloadLabels();
    /// Role 1 and the inverse-key bits, then each element of the comma list applied in turn.
    static void parseAuthorize(const std::string& text, std::int32_t& role, std::uint32_t& rights);
    /// "choice" for 0, "mode0".."mode15" for 1..16, "advanced" for 17, else "".
    static std::string formatDicomSaveMode(int mode);
    static int parseDicomSaveMode(const std::string& text);

    // ---- this user's records on the image server --------------------------------------------

    /// The user's settings of the type and segment from the server, overlaid by the type's All
    /// file when that is newer; owned by the caller. Null without a requester, for a record
    /// without a user, or when the server cannot be read.
    std::unique_ptr<IniFile> getUserSettings(LogWriter* logger, ZubRequester* requester,
                                             const std::string& type, const std::string& segment,
                                             const std::string& suffix) const;
    /// Uploads the store as the user's settings; false for a guest or no user, or on failure.
    bool putUserSettings(LogWriter* logger, ZubRequester* requester, const IniFile* store,
                         const std::string& type, const std::string& segment,
                         const std::string& suffix) const;
    /// Writes the twelve DICOM-save defaults into the server's four default files; false when a
    /// file could not be read or written.
    bool putDicomSaveSettings(LogWriter* logger, ZubRequester* requester) const;
    /// Saves ID, name and password on the server when the record is modified.
    bool editUserInfo(LogWriter* logger, ZubRequester* requester, const std::string& editorId) const;

    // ---- the shared login record ------------------------------------------------------------

    static constexpr const char* kClientRecordName = "KyClient_LoginUser_Information";
    static constexpr const char* kLiteRecordName = "KyLite_LoginUser_Information";
    static constexpr std::size_t kRecordSize = 860;

    /// Publishes this record under the name (password field left zero), and the per-instance
    /// block when the instance hash is set. The blocks live while this object holds them.
    bool writeSharedMem(LogWriter* logger, const std::string& name);
    /// Fills this record from a published one; false when there is none.
    bool openSharedMem(const std::string& name);
    /// Whether the publisher has been asked to exit; true when nothing is published.
    bool isProcessGoingToExitSharedMem(const std::string& name);
    /// Raises the publisher's exit flag; false when nothing is published.
    bool setExitOnSharedMem(const std::string& name);

    bool writeAnonymousClient(LogWriter* logger, std::uint32_t anonymousRights);
    bool writeAnonymousLite(LogWriter* logger, std::uint32_t anonymousRights);
    bool openClientSharedMem() { return openSharedMem(kClientRecordName); }
    bool isClientGoingToExit() { return isProcessGoingToExitSharedMem(kClientRecordName); }
    bool isProcessGoingToExit() { return isProcessGoingToExitSharedMem(kLiteRecordName); }
    bool setClientExit() { return setExitOnSharedMem(kClientRecordName); }
    bool setLiteExit() { return setExitOnSharedMem(kLiteRecordName); }

    bool isPublishing() const { return recordMapping != nullptr; }

    // ---- fields -----------------------------------------------------------------------------

    bool modified = false;
    std::int32_t role = kRoleUnset;
    std::string userId;
    std::string password;
    std::string userName;
    std::string segment;
    std::string report;
    std::uint32_t writeTick = 0;
    std::uint32_t rights = 0;
    std::array<int, 4> dicomSaveDefaultMode{};
    std::array<int, 4> dicomSaveUseModeButton{};
    std::array<int, 4> dicomSaveSkipCalcCapacity{};
    int dicomSaveMode = 0;
    std::string sendTo;
    bool useAntAutoSave = true;
    bool useAnnotationSave = false;
    bool useShutterSave = false;
    bool useSearch = true;
    bool useConfig = true;
    bool enableExcludeSpecifiedStudies = false;
    bool useStudyComment = false;
    std::string instanceHash;

private:
    bool writeAnonymous(LogWriter* logger, const std::string& name, std::uint32_t anonymousRights);
    bool publishRecord(LogWriter* logger, const std::string& name);
    bool publishInstanceBlock(LogWriter* logger);
    /// The block whose exit flag counts: this instance's when hashed, else the named record.
    const std::string& exitBlockName(const std::string& name) const;
    void closeMappings();
    /// Stands for the system debugger output: a DEBUG line in the given log, else in ours.
    void trace(LogWriter* logger, const std::string& text) const;

    LogWriter* m_logger;
    std::unique_ptr<platform::SharedMemory> recordMapping;
    std::unique_ptr<platform::SharedMemory> instanceMapping;
    std::vector<std::unique_ptr<platform::SharedMemory>> m_earlierMappings;
};
