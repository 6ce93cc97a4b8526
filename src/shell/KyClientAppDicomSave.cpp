// The DICOM save tool launcher of the application object.

#include <cerrno>

#include "appbase/LoginInfo.h"
#include "appbase/UserAdmin.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/settings/IniFileMap.h"
#include "core/system/ProcessUtil.h"
#include "core/system/SystemHelpers.h"
#include "platform/os/Process.h"
#include "shell/KyClientApp.h"

namespace {

// Starts the external DICOM save tool with a command line built from the caller's arguments, the
// user's save mode and the application's own command line. The mode comes from the authorize
// profile, looked up by user ID. A failed start is logged, shown to the user and returned as
// false.
constexpr const char* kSaveTool = "VeDuzozUdaz.exe";
constexpr const char* kSaveTool64 = "VeDuzozUdaz64.exe";
constexpr int kLastSaveMode = 15;

/// The option of a [DicomSave] value; the values are compared exactly.
std::string optionOfMode(const std::string& mode) {
    if (mode == "advanced") {
        return " /MAdv";
    }
    // The whole string must match: "mode7" gives " /M7", while "mode07", "mode16" and a missing
    // entry fall through to " /MChoice".
    for (int n = 0; n <= kLastSaveMode; ++n) {
        if (mode == "mode" + std::to_string(n)) {
            return " /M" + std::to_string(n);
        }
    }
    return " /MChoice";
}

} // namespace

std::string KyClientApp::saveModeOption() {
    // Without a positive role no option is added at all, which differs from the " /MChoice" of an
    // unknown mode.
    if (getUserRole() <= 0) {
        return {};
    }
    IniFileMap authorize;
    getAuthorizeProfile(getRequester(), authorize);
    return optionOfMode(authorize.getString("DicomSave", getLoginInfo()->getUserID(false), ""));
}

bool KyClientApp::callDicomSave(const std::string& arguments, bool withoutSaveMode) {
    LogWriter* logger = getLogger();
    if (logger != nullptr) {
        logger->writeFormat(LOG_DEBUG, "VeDuzozUdazCall >> %s", arguments.c_str());
    }
    std::string commandLine = arguments;
    if (!withoutSaveMode) {
        // The option brings its own leading space, so "X" with "mode3" becomes "X /M3".
        commandLine += saveModeOption();
    }
    std::string program;
    if (m_isWow64) {
        program = platform::resolveProgramPath(util::getModuleFolder(nullptr, kSaveTool64));
    }
    // Also reached under WOW64 when the 64-bit tool does not resolve, so the other one serves as
    // fallback.
    if (program.empty()) {
        program = platform::resolveProgramPath(util::getModuleFolder(nullptr, kSaveTool));
    }
    commandLine += " " + m_commandLine;
    // Cleared so that an error left by an earlier call is not taken for this start's failure.
    errno = 0;
    if (program.empty() || !createProcess(program, commandLine.c_str(), false, true, nullptr)) {
        // The study list takes no result: the user and the log learn here why the tool did not come.
        const std::string expected = util::getModuleFolder(nullptr, kSaveTool);
        if (logger != nullptr) {
            logger->writeFormat(LOG_ERROR, "The DICOM save tool %s could not be started: %s",
                                expected.c_str(),
                                program.empty() ? "no such program" : util::getLastErrorText().c_str());
        }
        failureBox(msg::kSaveToolNotStarted, program.empty() ? expected : program);
        return false;
    }
    return true;
}
