// The common settings from the server and the server's merge file for the local settings.

#include "appbase/KyApp.h"

#include "core/files/LogWriter.h"
#include "core/settings/IniFileManager.h"
#include "core/settings/IniFileMap.h"
#include "core/text/TextUtil.h"
#include "platform/net/Url.h"
#include "server/ZubRequester.h"

#include <exception>

namespace {

/// Sections that say which server the client talks to and which programs it starts.
bool namesServerOrProgram(const std::string& section) {
    for (const char* name : {"SERVER", "FINDPROGRAM", "TRAYPROGRAM"}) {
        if (section == name || util::startsWith(section, std::string(name) + ":")) {
            return true;
        }
    }
    return false;
}

int maintenanceNumber(const IniFile& ini) {
    return ini.getInt("file", "mente", 0);
}

} // namespace

bool KyApp::loadCommonIni() {
    m_commonIni.reset();
    if (!m_requester) {
        return false;
    }
    auto common = std::make_unique<IniFileMap>();
    try {
        m_requester->requestIni("getProfile", "NAME=" + util::urlEncode("KyCommon.ini"), *common);
    } catch (const std::exception& e) {
        if (m_logger) {
            m_logger->writeFormat(LOG_ERROR, "not found KyCommon.ini\n%s", e.what());
        }
        return false;
    }
    m_commonIni = std::move(common);
    if (!m_localIni) {
        return true;
    }
    try {
        mergeLocalAll();
    } catch (const std::exception&) {
        // The merge file is optional: without it the local file stays as it is.
    }
    return true;
}

void KyApp::mergeLocalAll() {
    IniFileManager merge;
    merge.setNoSaveOnDestroy();
    m_requester->requestIni("getProfile", "NAME=" + util::urlEncode("KyLocalAll.ini"), merge);
    if (maintenanceNumber(merge) <= maintenanceNumber(*m_localIni)) {
        return;
    }
    dropUntrustedSections(merge);
    merge.copyTo(m_localIni.get());
    IniFileManager file;
    if (!loadLocalFile(file)) {
        // Neither file could be read: nothing beside the program to write the merge into.
        file.setNoSaveOnDestroy();
        return;
    }
    merge.copyTo(&file);
    file.save(nullptr, 0, 1000);
}

void KyApp::dropUntrustedSections(IniFileManager& merge) const {
    const bool verified =
        m_requester->getScheme() == platform::net::kSchemeHttps && !m_requester->isAcceptOwnCert();
    if (verified) {
        return;
    }
    std::vector<std::string> sections;
    merge.getSectionNames(sections, "");
    for (const std::string& section : sections) {
        if (!namesServerOrProgram(section)) {
            continue;
        }
        merge.removeSection(section, false);
        if (m_logger) {
            m_logger->writeFormat(
                LOG_WARNING,
                "KyLocalAll.ini: section [%s] skipped: it is taken only from a server whose "
                "certificate was checked (https)",
                section.c_str());
        }
    }
}
