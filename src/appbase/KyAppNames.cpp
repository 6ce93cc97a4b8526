// Names of the family's windows, mutexes and shared blocks, the profile folder and the claim
// of this process.

#include "appbase/KyApp.h"

#include "core/desktop/ProcMonUtil.h"
#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/settings/IniFile.h"
#include "core/system/SystemHelpers.h"
#include "core/text/TextUtil.h"
#include "platform/os/ProgramFolder.h"

namespace {

/// "": a server-connected application; "L" the light edition; "S" any other stand-alone one.
std::string editionLetter(int kind, int edition) {
    // The kind is tested before the edition, so kind 0 with edition 1 still gets the empty letter,
    // although getProfilePath gives it the light edition's folder.
    if (kind != 1) {
        return {};
    }
    return edition == 1 ? "L" : "S";
}

// For the light edition's client, instance "A" gives "A_KYCLIENT_LWND" and an empty instance gives
// "KyClientL_MainFrame". Programs find each other by these strings, so both sides must build them
// alike.
std::string windowName(const std::string& instance, const std::string& letter, const std::string& word,
                       const std::string& fixedName) {
    if (instance.empty()) {
        return fixedName + letter + "_MainFrame";
    }
    return instance + "_" + word + "_" + letter + "WND";
}

std::string withSlash(const std::string& folder) {
    return FileUtil::addBackslash(folder);
}

} // namespace

std::string KyApp::getClientWindowName() const {
    return windowName(m_instanceName, editionLetter(m_kind, m_edition), "KYCLIENT", "KyClient");
}

std::string KyApp::getImageWindowName() const {
    return windowName(m_instanceName, editionLetter(m_kind, m_edition), "KYIMAGE", "KyImage");
}

// With base "KYIMAGE", a server-connected application gets "KYIMAGE_MT" and the light edition
// "KYIMAGE_LMT"; instance "A" puts "A_" in front.
std::string KyApp::getMutexName(const std::string& base) const {
    const std::string suffix = "_" + editionLetter(m_kind, m_edition) + "MT";
    return m_instanceName.empty() ? base + suffix : m_instanceName + "_" + base + suffix;
}

// A configured PROFILEPATH is used as it stands, without the family folder. Before the local
// settings are loaded the default applies, so calls made before and after loading can differ.
std::string KyApp::getProfilePath(const std::string& subFolder) const {
    const std::string configured = m_localIni ? m_localIni->getString("MODE", "PROFILEPATH", "") : "";
    std::string folder;
    if (!configured.empty()) {
        folder = withSlash(configured);
    } else {
        const char* family = m_edition == 1 ? "WYN/Kylite/"
                             : m_kind == 1  ? "WYN/KyMorvelS/"
                                            : "WYN/KyMorvel/";
        const std::string appData = platform::appDataFolder();
        // Without a per-user data folder the family folder sits in the program folder.
        folder = (appData.empty() ? util::getModuleFolder() : appData) + family;
    }
    if (!subFolder.empty()) {
        folder = withSlash(folder + subFolder);
    }
    return folder;
}

bool KyApp::createProfileFolder() const {
    return FileUtil::createFolder(getProfilePath(""));
}

// Three outcomes: claimed gives false; held by another process gives true; a mutex that could not
// be made gives false with claimFailed() set, so callers must check both.
bool KyApp::claimProcess(const char* name, int value) {
    // The old claim goes first; the assignment alone would build the new object while the old one
    // still exists.
    m_processClaim.reset();
    m_processClaim = std::make_unique<ProcMonUtil>(name != nullptr ? name : "", value);
    const bool acquired = m_processClaim->acquire(m_logger.get());
    m_claimFailed = m_processClaim->creationFailed();
    return !acquired && !m_claimFailed;
}

void KyApp::releaseProcessClaim() {
    m_processClaim.reset();
}

bool KyApp::isBuild500Version(const std::string& version) {
    std::vector<std::string> parts;
    util::split(parts, version, ".");
    return parts.size() == 4 && parts[2] == "500";
}
