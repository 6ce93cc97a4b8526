// The viewer: its start, the wait until it accepts requests, and the hand-over of a second start
// to the programs that already run.

#include <unistd.h>

#include <chrono>
#include <thread>

#include "appbase/LoginInfo.h"
#include "core/desktop/WindowUtil.h"
#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/system/ProcessUtil.h"
#include "core/system/SystemHelpers.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/NamedMutex.h"
#include "shell/KyClientApp.h"
#include "shell/ViewerBusyNotice.h"

namespace {

constexpr const char* kViewerProgram = "KyImageLight.exe";
constexpr int kReadyTests = 21;
constexpr std::uint32_t kAskRestart = platform::ipc::WM_USER + 42;
constexpr std::uint32_t kCloseRequest = platform::ipc::WM_USER + 8;
constexpr std::uint32_t kClearClient = platform::ipc::WM_USER + 45;
constexpr std::uint32_t kEndClient = platform::ipc::WM_USER + 46;
constexpr std::int64_t kViewerRefuses = 206;
constexpr int kViewerBusy = 114;
constexpr std::uint64_t kCloseBrowser = 1076;
constexpr std::uint64_t kStudyUidCommand = 1039;
constexpr std::uint64_t kAccessionCommand = 1040;
constexpr std::uint64_t kKeyboardCommand = 1052;
constexpr std::uint64_t kViewerLineCommand = 1053;

bool mutexExists(const std::string& name) {
    return platform::NamedMutex::exists(name);
}

void copyText(const std::string& className, std::uint64_t command, const std::string& text) {
    platform::ipc::CopyData data;
    data.dwData = command;
    data.cbData = static_cast<std::uint32_t>(text.size() + 1);
    data.lpData = text.c_str();
    sendMessage(className, 0, data, false, 0, nullptr);
}

/// An option of the viewer's command line with its value between double quotes; a value that
/// holds a double quote would end the value early and add options of its own, so it is left
/// out with a warning.
bool appendQuoted(std::string& arguments, const char* option, const std::string& value, LogWriter* logger) {
    if (value.find('"') != std::string::npos) {
        if (logger != nullptr) {
            logger->writeFormat(LOG_WARNING, "The value of %s holds a double quote; it is not passed on.",
                                option);
        }
        return false;
    }
    if (!arguments.empty()) {
        arguments += ' ';
    }
    arguments += option;
    arguments += " \"" + value + '"';
    return true;
}

} // namespace

bool KyClientApp::executeKyImage(bool show, const std::string& arguments) {
    const std::string path = util::getModuleFolder(nullptr, kViewerProgram);
    LogWriter* logger = getLogger();
    if (logger != nullptr) {
        logger->writeFormat(LOG_DEBUG, "%s(%d)::%s (arg) %s", __func__, __LINE__, path.c_str(),
                            arguments.c_str());
    }
    LoginInfo login(this, logger);
    if (login.isProcessGoingToExit()) {
        const char* text = "KyClient will be exit >>>>>>>> do not execute KyImage.";
        if (logger != nullptr) {
            logger->writeFormat(LOG_DEBUG, "%s(%d) %s", __func__, __LINE__, text);
        }
        platform::debugOutput(std::string(text) + "\n");
        return false;
    }
    std::string commandLine = arguments;
    if (!m_launchKey.empty()) {
        appendQuoted(commandLine, "/Key", m_launchKey, logger);
    }
    int viewerPid = 0;
    if (!createProcess(path, commandLine.c_str(), true, show, &viewerPid)) {
        return false;
    }
    char line[128];
    std::snprintf(line, sizeof line, "KyClient::executeKyImage PID[%d] KyImagePID == PID[%d]",
                  int(::getpid()), viewerPid);
    if (logger != nullptr) {
        logger->write(LOG_DEBUG, line);
    }
    platform::debugOutput(std::string(line) + "\n");
    const int wakeSleep = getIniFile(1) ? getIniFile(1)->getInt("OPTION", "WAKESLEEP", 0) : 0;
    if (wakeSleep > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(wakeSleep));
    }
    return true;
}

bool KyClientApp::waitKyImageReady() {
    LogWriter* logger = getLogger();
    if (logger != nullptr) {
        logger->writeFormat(LOG_DEBUG, "into %s(%d)", __func__, __LINE__);
    }
    LoginInfo login(this, logger);
    if (login.isProcessGoingToExit()) {
        if (logger != nullptr) {
            logger->writeFormat(LOG_DEBUG, "%s(%d) KyClient will be exit >>>>>>>> do not wait KyImage.",
                                __func__, __LINE__);
        }
        return false;
    }
    const std::string readyMutex = getMutexName("KYIMAGE_Ready");
    for (int test = 0; test < kReadyTests; ++test) {
        if (mutexExists(readyMutex)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(m_readyPollMs));
    }
    if (logger != nullptr) {
        logger->write(LOG_WARNING, util::getMessage(1177));
    }
    return false;
}

bool KyClientApp::sendCloseBrowserRequest(std::uint32_t window) {
    const platform::ipc::WindowHandle target =
        window != 0 ? window : platform::ipc::findWindow(getClientWindowName());
    const auto result = platform::ipc::sendCopyData(target, kCloseBrowser, nullptr, 0);
    return result.status == platform::ipc::SendStatus::Replied && result.result == 1;
}

std::string KyClientApp::viewerArguments() const {
    std::string arguments;
    LogWriter* logger = getLogger();
    if (!m_studyUid.empty()) {
        appendQuoted(arguments, "/Study", m_studyUid, logger);
    }
    if (!m_accessionNumber.empty()) {
        appendQuoted(arguments, "/AccNo", m_accessionNumber, logger);
    }
    if (!m_viewerFiles.empty() && !m_pathKey.empty()) {
        // The file and its key go together or not at all.
        std::string fileOptions;
        if (appendQuoted(fileOptions, "/File", m_viewerFiles.front(), logger) &&
            appendQuoted(fileOptions, "/PathKey", m_pathKey, logger)) {
            arguments += (arguments.empty() ? "" : " ") + fileOptions;
        }
    }
    return arguments + m_localeOption;
}

bool KyClientApp::handOver() {
    const int pid = static_cast<int>(::getpid());
    LogWriter* logger = getLogger();
    LoginInfo login(this, logger);
    if (login.isProcessGoingToExit()) {
        char text[96];
        std::snprintf(text, sizeof text, " PID[%d] KyClient will be exit >>>>>>>> goto die.", pid);
        platform::debugOutput(std::string(text) + "\n");
        if (logger != nullptr) {
            logger->write(LOG_DEBUG, text);
        }
        return false;
    }
    const std::string viewerClass = getImageWindowName();
    const platform::ipc::WindowHandle viewer = platform::ipc::findWindow(viewerClass);
    const auto viewerInfo = viewer != 0 ? platform::ipc::windowInfo(viewer) : std::nullopt;
    if (viewerInfo && !viewerInfo->enabled) {
        showViewerBusyMessage(viewer);
        sendCloseBrowserRequest(0);
        return false;
    }
    const bool forwardsCommandText = (m_command == ClientCommand::Keyboard && !m_keyboardCommand.empty()) ||
                                     (m_command == ClientCommand::ViewerCommand && !m_viewerCommand.empty());
    if (m_command != ClientCommand::Keyboard && m_command != ClientCommand::ViewerCommand) {
        if (sendMessage(viewerClass, kAskRestart, 0, 0, false, 0, nullptr) == kViewerRefuses) {
            sendCloseBrowserRequest(0);
            return false;
        }
    }
    const platform::ipc::WindowHandle client = platform::ipc::findWindow(getClientWindowName());
    if (m_command == ClientCommand::End) {
        if (sendMessage(viewerClass, kCloseRequest, kCloseRequest, kCloseRequest, false, 0, nullptr) ==
            kViewerBusy) {
            showViewerBusyMessage(viewer);
            sendCloseBrowserRequest(0);
            return false;
        }
        platform::ipc::sendMessage(client, kEndClient, 0, 0);
    } else if (m_command == ClientCommand::Clear) {
        platform::ipc::sendMessage(client, kClearClient, 0, 0);
    } else if (forwardsCommandText) {
        const bool keyboard = m_command == ClientCommand::Keyboard;
        copyText(viewerClass, keyboard ? kKeyboardCommand : kViewerLineCommand,
                 keyboard ? m_keyboardCommand : m_viewerCommand);
    } else if (!m_viewerFiles.empty() && !m_pathKey.empty()) {
        executeKyImage(true, viewerArguments());
        elapsed("PID[%d] execute KyImage time == %d\n", 38);
    } else if (!m_studyUid.empty()) {
        copyText(viewerClass, kStudyUidCommand, m_studyUid);
    } else if (!m_accessionNumber.empty()) {
        copyText(viewerClass, kAccessionCommand, m_accessionNumber);
    }
    char text[96];
    std::snprintf(text, sizeof text, " (4) PID[%d] >>>>>>>>>>>> KyClient will go to die.\n", pid);
    platform::debugOutput(text);
    if (logger != nullptr) {
        logger->write(LOG_DEBUG, text);
    }
    elapsed("PID[%d] exit time == %d\n", 6);
    return true;
}
