// Documents the client opens outside itself: the HTML report of a fat-analysis result (a
// start-up of its own) and the revision-history and manual pages of the help menu.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/system/ProcessUtil.h"
#include "core/text/DateUtil.h"
#include "platform/base/MessageBox.h"
#include "profiles/ToolInfoList.h"
#include "records/rows/FatInfo.h"
#include "server/AnalysisQueries.h"
#include "shell/KyClientApp.h"

namespace {

constexpr const char* kReportSection = "HPH";
constexpr const char* kBrowserSection = "BROWSER";
constexpr const char* kOpenVerb = "open";
constexpr std::size_t kStorageDateLength = 8;

void showMessage(unsigned id, const std::string& value = {}) {
    std::string text = util::getMessage(id);
    if (!value.empty()) {
        const std::size_t at = text.find("%s");
        if (at != std::string::npos) {
            text.replace(at, 2, value);
        }
    }
    platform::messageBox(text, {}, platform::kMbOk);
}

bool allOf(const std::string& text, bool (*accept)(char)) {
    for (char c : text) {
        if (!accept(c)) {
            return false;
        }
    }
    return true;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// The result key names a file: an image's SOP Instance UID, digits and dots.
bool isResultKey(const std::string& key) {
    return !key.empty() && allOf(key, [](char c) { return isDigit(c) || c == '.'; });
}

/// The patient ID becomes one folder name of the report path.
bool isSingleName(const std::string& name) {
    return name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

/// The page when it is a regular file that, all links resolved, lies under the report root.
bool isReportPage(const std::string& path, const std::filesystem::path& root) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error) {
        return false;
    }
    const auto mismatch = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    return mismatch.first == root.end();
}

/// The page "<folder><key><suffix>.html", else ".htm"; empty when neither is a report page.
std::string findPage(const std::string& folder, const std::string& key, const char* suffix,
                     const std::filesystem::path& root) {
    for (const char* extension : {".html", ".htm"}) {
        const std::string path = folder + key + suffix + extension;
        if (isReportPage(path, root)) {
            return path;
        }
    }
    return {};
}

} // namespace

bool KyClientApp::openFatReport() {
    if (m_fatReportKey.empty() || !loadLocalIni() || !setUpServer(false, false) ||
        getRequester() == nullptr) {
        return false;
    }
    LogWriter* logger = getLogger();
    const IniFile& local = *getIniFile(1);
    const std::string root = local.getString(kReportSection, "FAT_ROOT", "");
    if (root.empty()) {
        return false;
    }
    const std::string verb = local.getString(kReportSection, "FAT_OPEN_DDE", "print");
    if (!isResultKey(m_fatReportKey)) {
        if (logger != nullptr) {
            logger->writeFormat(LOG_ERROR, "fat analysis result key refused: %s", m_fatReportKey.c_str());
        }
        return false;
    }
    applyAcceptOwnCert();

    std::vector<FatInfo*> found;
    const bool searched = selectFatInfo(getRequester(), found, m_fatReportKey);
    std::vector<std::unique_ptr<FatInfo>> rows(found.begin(), found.end());
    if (!searched) {
        showMessage(msg::kFailedSearchCanT);
        return false;
    }
    if (rows.empty()) {
        showMessage(msg::kNoCorrespondingFatAnalysis);
        return false;
    }
    const std::string patientId = rows.front()->getValue(1).str();
    const std::string date = util::convertDate(rows.front()->getValue(0).str(), false);
    if (date.size() != kStorageDateLength || !allOf(date, isDigit)) {
        showMessage(msg::kStudyDateInvalid, date);
        return false;
    }
    if (patientId.empty()) {
        showMessage(msg::kPatientIDNotSpecified);
        return false;
    }
    std::error_code error;
    const std::filesystem::path realRoot = std::filesystem::canonical(root, error);
    const std::string folder = FileUtil::addBackslash(root) + date.substr(0, 4) + "." + date.substr(4, 2) +
                               "/" + date.substr(6, 2) + "/" + patientId + "/";
    const std::string report =
        isSingleName(patientId) && !error ? findPage(folder, m_fatReportKey, "", realRoot) : std::string();
    if (report.empty()) {
        showMessage(msg::kNotFoundAnalysisResult);
        return false;
    }
    // The desktop opens documents; it has no verb to print them.
    if (verb != kOpenVerb && !verb.empty() && logger != nullptr) {
        logger->writeFormat(LOG_WARNING, "the report is opened: the desktop has no verb \"%s\"",
                            verb.c_str());
    }
    openWithDesktop(report);
    const std::string second = findPage(folder, m_fatReportKey, "_2", realRoot);
    if (!second.empty()) {
        openWithDesktop(second);
    }
    return true;
}

namespace {

/// A help page: with the browser of the local settings when its key asks for it, else with
/// the desktop's opener.
bool showPage(const IniFile* local, const std::string& address, const char* browserKey) {
    if (address.empty()) {
        return false;
    }
    if (local != nullptr && local->getBool(kBrowserSection, browserKey, false)) {
        const std::string browser = local->getString(kBrowserSection, "IE_BROWSER_PATH", "");
        const std::string options = local->getString(kBrowserSection, "IE_BROWSER_PARAM", "-noframemerging");
        if (!browser.empty()) {
            // The address stays one argument when the options are split.
            const std::string arguments = options + " \"" + address + "\"";
            createProcess(browser, arguments.c_str(), false, true, nullptr);
            return true;
        }
    }
    openWithDesktop(address);
    return true;
}

} // namespace

bool KyClientApp::showHistory(std::uint32_t) {
    return showPage(getIniFile(1), m_historyUrl, "IE_BROWSER_HISTORY");
}

bool KyClientApp::showManual(std::uint32_t) {
    return showPage(getIniFile(1), m_manualUrl, "IE_BROWSER_MANUAL");
}
