// At exit: the close request to another program of the family and the previous-value file
// given back.

#include "appbase/KyApp.h"

#include "appbase/LoginInfo.h"
#include "core/desktop/ProcMonUtil.h"
#include "core/desktop/WindowUtil.h"
#include "core/files/LogWriter.h"
#include "core/settings/IniFileManager.h"
#include "platform/ipc/WindowMessages.h"
#include "server/ZubRequester.h"

#include <exception>

namespace {

constexpr const char* kCloseFunction = "KyApp::sendCloseRequest";
/// Held for one close request, so that two programs never mark and send at once.
constexpr const char* kSharedMemMutex = "KYMORVEL_SHAREDMEM_MT";
constexpr unsigned kCloseMessage = platform::ipc::WM_USER + 8;

} // namespace

// Order matters here: the shared exit mark is tested, the mutex taken, the mark written and only
// then the message sent. Null member pointers select LoginInfo::isClientGoingToExit and
// LoginInfo::setClientExit, so a caller closing another kind of program passes its own pair.
int KyApp::sendCloseRequest(const std::string& windowClass, bool waitForExit, int exitAnswer,
                            LoginCheck exitTest, LoginCheck exitMarking) {
    LogWriter* logger = m_logger.get();
    LoginInfo login(this, logger);
    const bool exiting = (login.*(exitTest != nullptr ? exitTest : &LoginInfo::isClientGoingToExit))();
    if (logger != nullptr) {
        logger->writeFormat(LOG_DEBUG, "%s(%d) check exit: shared memory is %s.", kCloseFunction, __LINE__,
                            exiting ? "On" : "Off");
    }
    // A mark that is already set means the other program is on its way down, so no second message
    // is sent and the caller gets -1, the same value as for a mutex that was not obtained.
    if (exiting) {
        if (logger != nullptr) {
            logger->writeFormat(LOG_DEBUG, "%s(%d) other process is going to down.", kCloseFunction,
                                __LINE__);
        }
        return -1;
    }
    // The guard is a local object, so the claim lasts through the send and the optional wait for
    // the other program's end.
    ProcMonUtil guard(kSharedMemMutex, 0);
    if (!guard.acquire(logger)) {
        if (logger != nullptr) {
            logger->writeFormat(LOG_DEBUG, "%s(%d) cannot get mutex.", kCloseFunction, __LINE__);
        }
        return -1;
    }
    // A mark that could not be written is only logged; the message still goes out.
    const bool marked = (login.*(exitMarking != nullptr ? exitMarking : &LoginInfo::setClientExit))();
    if (logger != nullptr) {
        logger->writeFormat(LOG_DEBUG, "%s(%d) write shared memory. result is %s.", kCloseFunction, __LINE__,
                            marked ? "true" : "false");
    }
    const int result = sendMessage(windowClass, kCloseMessage, 0, 0, waitForExit, exitAnswer, logger,
                                   std::chrono::milliseconds(m_closeWaitLimitMs));
    if (logger != nullptr) {
        logger->writeFormat(LOG_DEBUG, "%s(%d) message sended. return value is (%d).", kCloseFunction,
                            __LINE__, result);
    }
    return result;
}

bool KyApp::uploadPrevIni() {
    if (!m_prevIni) {
        return false;
    }
    // A store that did not involve the server is written to its own path, and no requester is
    // needed.
    if (!m_prevIniFromServer) {
        m_prevIni->save2(m_logger.get(), nullptr, 0, 1000);
        return true;
    }
    if (!m_requester) {
        return false;
    }
    // True means there was something to give back, not that it arrived: a failed upload leaves
    // only a warning in the log.
    try {
        m_requester->putChunked("putProfile", prevIniParams(), m_prevIni->toString());
    } catch (const std::exception& e) {
        if (m_logger) {
            m_logger->writeFormat(LOG_WARNING, "can't upload previous value file\n%s", e.what());
        }
    }
    return true;
}
