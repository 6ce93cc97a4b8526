// The viewer: its start, the wait until it accepts requests, and the hand-over of a second start
// to the programs that already run.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "appbase/LoginInfo.h"
#include "appbase/SysLogger.h"
#include "core/desktop/WindowUtil.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/system/ProcessUtil.h"
#include "core/system/SystemHelpers.h"
#include "platform/base/MessageBox.h"
#include "platform/desktop/Beep.h"
#include "platform/ipc/MessageLoop.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/Process.h"
#include "platform/os/Utf8.h"
#include "shell/ClientFrame.h"
#include "shell/KyClientApp.h"
#include "shell/ViewerBusyNotice.h"

namespace {

// Drives a separate viewer process through named mutexes, window messages and copied-data
// commands. callShowImage launches a viewer with the request on its command line when none runs;
// otherwise it waits for the ready mutex and sends the request to the viewer's window, or closes
// that viewer first when a restart is due. handOver serves a start that finds another client
// running and passes its command on to the viewer or to that client. Both give up early when
// LoginInfo reports that the process is going to exit, and numeric replies from the viewer decide
// how they go on.
constexpr const char* kViewerProgram = "KyImageLight.exe";
// Each failed probe is followed by a pause of 500 ms, so waitKyImageReady gives up after about 21
// * 500 ms = 10.5 s.
constexpr int kReadyTests = 21;
/// The pause between two ready probes, two show sends and two probes of a closing viewer.
constexpr std::chrono::milliseconds kViewerPoll{500};
// Travels in CopyData::dwData, as do the other 64-bit command numbers here; the WM_USER values
// below are window messages of their own.
constexpr std::uint64_t kShowImages = 1038;
constexpr std::uint64_t kRequestRecord = 1043;
constexpr int kDone = 100;
// The one reply on which sendShowRequest tries again; every other reply ends its loop.
constexpr int kNoWindow = -1;
constexpr int kBusyBeepHz = 500;
constexpr int kBusyBeepMs = 100;
/// The request record: three zero-terminated fields of 65 bytes ("SR", "IM", "OP").
constexpr std::size_t kRecordField = 65;
// 3 * 65 = 195 bytes, sent in full however short the values are.
constexpr std::size_t kRecordSize = 3 * kRecordField;
constexpr const char* kExitingLine = "%s(%d) KyClient will be exit >>>>>>>> do not execute KyImage.";
constexpr std::uint32_t kAskRestart = platform::ipc::WM_USER + 42;
constexpr std::uint32_t kCloseRequest = platform::ipc::WM_USER + 8;
constexpr std::uint32_t kClearClient = platform::ipc::WM_USER + 45;
constexpr std::uint32_t kEndClient = platform::ipc::WM_USER + 46;
// The reply to kAskRestart that vetoes the action; callers treat any other reply as consent.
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

// The size includes the terminating zero, so "A1" is sent with cbData 3. The data points into the
// caller's string, and the reply is dropped: callers do not learn whether the command was
// accepted.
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
    // The warning names the option but not the value, and the arguments stay unchanged on this
    // path.
    if (value.find('"') != std::string::npos) {
        if (logger != nullptr) {
            logger->writeFormat(LOG_WARNING, "The value of %s holds a double quote; it is not passed on.",
                                option);
        }
        return false;
    }
    // The separator is added only between options: "/AccNo" with value 7 appended to /Study "1.2"
    // gives /Study "1.2" /AccNo "7", with no leading space on an empty string.
    if (!arguments.empty()) {
        arguments += ' ';
    }
    arguments += option;
    arguments += " \"" + value + '"';
    return true;
}

} // namespace

// Returns true as soon as the process is created, which does not mean that the viewer accepts
// requests yet; that is what waitKyImageReady tests. The exit check is repeated here because
// handOver and callShowImage both come this way, and some time may have passed since their own
// check.
bool KyClientApp::executeKyImage(bool show, const std::string& arguments) {
    const std::string path = viewerProgramPath();
    LogWriter* logger = getLogger();
    // Written before m_launchKey is appended, so this entry shows the caller's arguments without
    // that key.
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
    // The result is not looked at: a key that holds a double quote is left out and the viewer
    // starts without /Key.
    if (!m_launchKey.empty()) {
        appendQuoted(commandLine, "/Key", m_launchKey, logger);
    }
    int viewerPid = 0;
    if (!createProcess(path, commandLine.c_str(), true, show, &viewerPid)) {
        // Without a viewer the hidden client shows nothing at all: the log says which program.
        const int error = errno;
        if (logger != nullptr) {
            logger->writeFormat(LOG_ERROR, "The viewer %s could not be started: %s", path.c_str(),
                                std::strerror(error));
        }
        return false;
    }
    char line[128];
    std::snprintf(line, sizeof line, "KyClient::executeKyImage PID[%d] KyImagePID == PID[%d]",
                  int(platform::currentProcessId()), viewerPid);
    if (logger != nullptr) {
        logger->write(LOG_DEBUG, line);
    }
    platform::debugOutput(std::string(line) + "\n");
    // A negative pause is no pause.
    const int wakeSleep = getIniFile(1) ? getIniFile(1)->getInt("OPTION", "WAKESLEEP", 0) : 0;
    if (wakeSleep > 0) {
        pause(std::chrono::milliseconds(wakeSleep));
    }
    return true;
}

// False covers two cases, an exit in progress and a timeout; only the timeout logs the not-ready
// message. The calling thread is blocked by the pauses between the probes.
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
        // Probed before the first pause, so a viewer that is already ready costs no delay.
        if (mutexExists(readyMutex)) {
            return true;
        }
        pause(kViewerPoll);
    }
    if (logger != nullptr) {
        logger->write(LOG_WARNING, util::getMessage(msg::kNotReady));
    }
    return false;
}

// A set m_sleeper replaces the real sleep, so every wait in this class that goes through here can
// be controlled from outside. The close wait in restartViewer also measures real time with
// steady_clock, which m_sleeper does not change.
void KyClientApp::pause(std::chrono::milliseconds time) const {
    if (m_sleeper) {
        m_sleeper(time);
    } else {
        std::this_thread::sleep_for(time);
    }
}

bool KyClientApp::callShowImage(const std::string& commandLine) {
    // The client's own command line follows the request, and the same text serves both ways: as
    // arguments of a new viewer or as copied data to a running one.
    const std::string text = commandLine + " " + m_commandLine;
    LogWriter* logger = getLogger();
    LoginInfo login(this, logger);
    if (login.isProcessGoingToExit()) {
        if (logger != nullptr) {
            logger->writeFormat(LOG_DEBUG, kExitingLine, __func__, __LINE__);
        }
        return false;
    }
    if (logger != nullptr) {
        logger->writeFormat(LOG_DEBUG, "%s(%d) KyImageCall >> %s tid:%d %s", __func__, __LINE__, text.c_str(),
                            int(::gettid()), m_rebootViewer ? "reboot=true" : "reboot=false");
    }
    // This mutex means that a viewer runs; KYIMAGE_Ready, tested in waitKyImageReady, means that
    // it takes requests. A viewer that is still starting can have the first without the second.
    if (mutexExists(getMutexName("KYIMAGE"))) {
        if (m_rebootViewer) {
            // After a successful restart request the old viewer is gone, and control falls through
            // to the launch below, which carries the request on the command line.
            if (!restartViewer()) {
                return false;
            }
        } else {
            if (!waitKyImageReady()) {
                platform::messageBox(util::getMessage(msg::kNotDisplayed));
                return false;
            }
            if (!sendShowRequest(text)) {
                return false;
            }
            return showDone();
        }
    }
    if (logger != nullptr) {
        logger->writeFormat(LOG_DEBUG, "%s(%d) KyImage wakeup.", __func__, __LINE__);
    }
    // No ready wait follows: the new viewer gets the request as arguments, so nothing has to be
    // sent to its window.
    if (!executeKyImage(true, text)) {
        failureBox(msg::kStartFailed, viewerProgramPath());
        return false;
    }
    return showDone();
}

// Only ends the old viewer; callShowImage starts the new one. True means that the running mutex is
// gone, false that the viewer refused or did not end in time.
bool KyClientApp::restartViewer() {
    LogWriter* logger = getLogger();
    const std::string viewerClass = getImageWindowName();
    // On refusal m_rebootViewer stays set, so the next callShowImage that finds a running viewer
    // asks again.
    if (sendMessage(viewerClass, kAskRestart, 0, 0, false, 0, nullptr) == kViewerRefuses) {
        if (logger != nullptr) {
            logger->writeFormat(LOG_MESSAGE, "%s(%d) do kyimage reboot! -- canceled", __func__, __LINE__);
        }
        return false;
    }
    const std::string runningMutex = getMutexName("KYIMAGE");
    if (logger != nullptr) {
        logger->writeFormat(LOG_MESSAGE, "%s(%d) do kyimage reboot!", __func__, __LINE__);
    }
    // Cleared before the close is tried: if the viewer then fails to end in time, the next call
    // sends its request to it instead of trying another restart.
    m_rebootViewer = false;
    if (logger != nullptr) {
        logger->writeFormat(LOG_DEBUG, "%s(%d) close KyImage >>>>>>> %s(%s)", __func__, __LINE__,
                            viewerClass.c_str(), runningMutex.c_str());
    }
    // A viewer that neither ends nor drops its mutex would hold the client for ever: the wait
    // for its end and the probes after it share one limit.
    const auto limit = m_viewerCloseWaitLimit;
    // A steady clock keeps the measured wait independent of changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    sendMessage(viewerClass, kCloseRequest, 0, 0, true, kDone, logger, limit);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Rounds the remaining time up to whole pauses. With a limit of 10000 ms and 3200 ms used,
    // (6800 + 499) / 500 gives 14 pauses of 500 ms. If the close request has used up the limit,
    // the maximum still leaves one pause.
    const long probes =
        std::max<long>(1, (limit - waited + kViewerPoll - std::chrono::milliseconds(1)) / kViewerPoll);
    // The count is of pauses, not tests: 14 allows 15 mutex tests, so the last pause is followed
    // by a final look before giving up.
    for (long probe = 0;; ++probe) {
        const bool running = mutexExists(runningMutex);
        if (logger != nullptr) {
            logger->writeFormat(LOG_DEBUG, "THID%d(%d)::in loop = %s", int(::gettid()), __LINE__,
                                running ? "true" : "false");
        }
        if (!running) {
            return true;
        }
        if (probe >= probes) {
            break;
        }
        pause(kViewerPoll);
    }
    if (logger != nullptr) {
        logger->writeFormat(LOG_WARNING, "%s(%d) KyImage did not end within %d ms of the close request.",
                            __func__, __LINE__, int(limit.count()));
    }
    failureBox(msg::kStartFailed);
    return false;
}

// Expects a viewer that passed waitKyImageReady. Each failing path gives its own notice, a box or
// a beep, so callShowImage returns false without adding another.
bool KyClientApp::sendShowRequest(const std::string& text) {
    LogWriter* logger = getLogger();
    const std::string viewerClass = getImageWindowName();
    const platform::ipc::WindowHandle viewer = platform::ipc::findWindow(viewerClass);
    // A disabled window is taken as busy and gets no request. If no window is found, the code goes
    // on to the send loop, whose retries give it time to appear.
    if (const auto info = viewer != 0 ? platform::ipc::windowInfo(viewer) : std::nullopt;
        info && !info->enabled) {
        showViewerBusyMessage(viewer);
        return false;
    }
    platform::ipc::CopyData data;
    data.dwData = kShowImages;
    data.cbData = static_cast<std::uint32_t>(text.size() + 1);
    data.lpData = text.c_str();
    // The first send is not counted as a retry: m_viewerCallRetry = 3 allows 4 sends with 3
    // pauses, 1.5 s in all, and 0 allows a single send.
    for (int attempt = 0;; ++attempt) {
        const int reply = sendMessage(viewerClass, 0, data, false, 0, nullptr);
        if (reply == kDone) {
            if (logger != nullptr) {
                logger->write(LOG_DEBUG, "show image complete.");
            }
            return true;
        }
        // A busy reply can still come although the window was enabled above, as a dialog may open
        // between the check and the send.
        if (reply == kViewerBusy) {
            if (logger != nullptr) {
                logger->write(LOG_WARNING, "Dialog was displayed in KyImage. failed to show request");
            }
            platform::desktop::beep(kBusyBeepHz, kBusyBeepMs);
            return false;
        }
        // The request got an answer, only not a good one, so repeating it is not tried.
        if (reply != kNoWindow) {
            failureBox(msg::kShowFailed);
            return false;
        }
        if (logger != nullptr) {
            logger->writeFormat(LOG_WARNING, "Failed to send message to KyImage (%d/%d)", attempt + 1,
                                m_viewerCallRetry);
        }
        if (attempt >= m_viewerCallRetry) {
            failureBox(msg::kViewerNotFound);
            return false;
        }
        pause(kViewerPoll);
    }
}

// Always returns true, so that callShowImage can end with it. The frame is minimised only for a
// visible client with m_minimizeOnShow set.
bool KyClientApp::showDone() {
    if (m_minimizeOnShow && !m_runHidden) {
        // Handles the messages already queued before the frame is minimised.
        while (platform::ipc::MessageLoop::processPending()) {
        }
        if (m_frame && m_frame->handle() != 0) {
            platform::ipc::ShowRequest minimise;
            // Minimises without activating the frame, so the show request does not take the focus
            // from the viewer.
            minimise.showCommand = platform::ipc::SW_SHOWMINNOACTIVE;
            platform::ipc::requestShow(m_frame->handle(), minimise);
        }
    }
    return true;
}

// The client's frame is brought forward first, unless the client runs hidden or has no frame; the
// box itself appears in either case. A detail goes on a line of its own below the message.
void KyClientApp::failureBox(unsigned messageId, const std::string& detail) {
    if (!m_runHidden && m_frame) {
        setForegroundWindow(m_frame->handle());
    }
    platform::messageBox(util::getMessage(messageId) + (detail.empty() ? std::string() : "\n" + detail));
}

std::string KyClientApp::viewerProgramPath() {
    return util::getModuleFolder(nullptr, kViewerProgram);
}

// Returns 0 without sending when the viewer does not get ready; otherwise the viewer's reply is
// passed through uninterpreted.
int KyClientApp::sendSubSeriesRequest(const std::string& series, const std::string& image,
                                      const std::string& option) {
    if (!waitKyImageReady()) {
        return 0;
    }
    // Zero-filled, which supplies each field's terminator and padding: the copies below write at
    // most 64 of its 65 bytes.
    char record[kRecordSize] = {};
    const std::string* values[] = {&series, &image, &option};
    for (std::size_t field = 0; field < 3; ++field) {
        // A field keeps 64 bytes and its zero; a longer value is cut at a whole character.
        const std::string& value = *values[field];
        const std::size_t length = platform::utf8CutPosition(value, kRecordField - 1);
        // The fields start at offsets 0, 65 and 130, in the order of values; changing that order
        // changes what the receiver reads.
        std::memcpy(record + field * kRecordField, value.data(), length);
    }
    platform::ipc::CopyData data;
    data.dwData = kRequestRecord;
    data.cbData = static_cast<std::uint32_t>(kRecordSize);
    data.lpData = record;
    return sendMessage(getImageWindowName(), 0, data, false, 0, nullptr);
}

// Without an audit sender the record is dropped silently.
void KyClientApp::sendAudit(const std::string& facility, const std::string& severity,
                            const std::string& /*unused*/, const std::string& tag, const std::string& text) {
    if (m_auditSender) {
        m_auditSender->send(facility.c_str(), severity.c_str(), tag.c_str(), text.c_str());
    }
}

// A window of 0 stands for the running client's window, looked up by name. True needs both a
// delivered message and the answer 1, so a failed send and a declined request look the same to the
// caller.
bool KyClientApp::sendCloseBrowserRequest(std::uint32_t window) {
    const platform::ipc::WindowHandle target =
        window != 0 ? window : platform::ipc::findWindow(getClientWindowName());
    const auto result = platform::ipc::sendCopyData(target, kCloseBrowser, nullptr, 0);
    return result.status == platform::ipc::SendStatus::Replied && result.result == 1;
}

// Options appear only for values that are set, and one that holds a double quote is skipped while
// the rest stay.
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
        // Built in a separate string, so a key that is rejected after the file was accepted leaves
        // no lone /File in the result. Only the first of m_viewerFiles is passed.
        if (appendQuoted(fileOptions, "/File", m_viewerFiles.front(), logger) &&
            appendQuoted(fileOptions, "/PathKey", m_pathKey, logger)) {
            arguments += (arguments.empty() ? "" : " ") + fileOptions;
        }
    }
    // Joined without a separator, so m_localeOption has to bring its own leading space.
    return arguments + m_localeOption;
}

// True means that such options were given and refused, with the reason logged and written to the
// error output; false means that there were none and the start may go on.
bool KyClientApp::refuseFirstStartOnlyOptions() {
    std::string options;
    if (!m_mediaPath.empty()) {
        options = "/Media:";
    }
    if (!m_patientXmlFiles.empty()) {
        options += options.empty() ? "/PatientXml:" : " and /PatientXml:";
    }
    if (options.empty()) {
        return false;
    }
    // The running client has read its media and hand-over files at its own start; nothing
    // carries them to it afterwards.
    const platform::ipc::WindowHandle client = platform::ipc::findWindow(getClientWindowName());
    // The window may be missing or vanish in the meantime; the PID then reads "unknown" and the
    // refusal still stands.
    const auto info = client != 0 ? platform::ipc::windowInfo(client) : std::nullopt;
    const std::string text = options + " act only on a first start, and a client already runs (PID " +
                             (info ? std::to_string(info->pid) : std::string("unknown")) +
                             "): they are not carried out. Close it (kyclient /Cend) and start again.";
    if (LogWriter* logger = getLogger()) {
        logger->write(LOG_WARNING, text);
    }
    platform::errorOutput("kyclient: " + text + "\n");
    return true;
}

// False means that nothing was handed over: the process is going to exit, or the viewer is busy or
// refuses. True means that the checks passed and the matching branch ran; replies to forwarded
// commands are not examined.
bool KyClientApp::handOver() {
    const int pid = static_cast<int>(platform::currentProcessId());
    LogWriter* logger = getLogger();
    const platform::ipc::WindowHandle client = platform::ipc::findWindow(getClientWindowName());
    if (logger != nullptr) {
        const auto clientInfo = client != 0 ? platform::ipc::windowInfo(client) : std::nullopt;
        const std::string other = clientInfo ? std::to_string(clientInfo->pid) : std::string("unknown");
        logger->writeFormat(LOG_MESSAGE,
                            "Another client (PID %s) runs for this user: this start hands its command "
                            "line over and ends.",
                            other.c_str());
    }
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
    // Checked before anything is sent, so a viewer with a disabled window gets neither the restart
    // question nor a command.
    if (viewerInfo && !viewerInfo->enabled) {
        showViewerBusyMessage(viewer);
        sendCloseBrowserRequest(0);
        return false;
    }
    // A Keyboard or ViewerCommand without text does not count, and falls through to the file,
    // study and accession branches.
    const bool forwardsCommandText = (m_command == ClientCommand::Keyboard && !m_keyboardCommand.empty()) ||
                                     (m_command == ClientCommand::ViewerCommand && !m_viewerCommand.empty());
    // These two commands act on the viewer as it is, so they skip the question that lets it
    // refuse.
    if (m_command != ClientCommand::Keyboard && m_command != ClientCommand::ViewerCommand) {
        if (sendMessage(viewerClass, kAskRestart, 0, 0, false, 0, nullptr) == kViewerRefuses) {
            sendCloseBrowserRequest(0);
            return false;
        }
    }
    if (m_command == ClientCommand::End) {
        // The viewer is asked before the client is told to end: a busy viewer stops the hand-over
        // here and the running client stays.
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
