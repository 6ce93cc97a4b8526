/*
 * Starts programs through platform::Process, either leaving them to run or waiting for their end.
 * Both functions build the command line with the same helper and take a null process as a failed
 * start.
 */
#include "core/system/ProcessUtil.h"

#include <cerrno>

#include "platform/ipc/WindowMessages.h"
#include "platform/os/Process.h"

namespace {

std::string commandLine(const std::string& path, const char* arguments) {
    // The quotes keep a path with blanks in one piece: /opt/my tool with -v becomes "/opt/my tool"
    // -v.
    std::string line = "\"" + path + "\"";
    if (arguments != nullptr) {
        line += " ";
        line += arguments;
    }
    return line;
}

} // namespace

bool createProcess(const std::string& path, const char* arguments, bool waitForInputIdle, bool show,
                   int* processId) {
    platform::Process::Options options;
    options.showCommand = show ? platform::ipc::SW_SHOW : platform::ipc::SW_SHOWNOACTIVATE;
    options.watchInputIdle = waitForInputIdle;
    auto process = platform::Process::start(path, commandLine(path, arguments), options);
    if (!process) {
        return false;
    }
    if (processId != nullptr) {
        *processId = static_cast<int>(process->pid());
    }
    if (waitForInputIdle) {
        process->waitForInputIdle(kInputIdleWaitLimit);
    }
    return true;
}

bool runProcessAndWait(const std::string& path, const char* arguments, int showCommand, int& exitCode,
                       int* lastError) {
    errno = 0;
    platform::Process::Options options;
    options.showCommand = showCommand;
    auto process = platform::Process::start(path, commandLine(path, arguments), options);
    const bool started = process != nullptr;
    if (started) {
        // Drops whatever a successful start left in errno, so that lastError then tells only about
        // the wait.
        errno = 0;
        // When the wait fails, exitCode keeps the value the caller put there.
        if (process->waitForExit()) {
            exitCode = process->exitCode();
        }
    }
    if (lastError != nullptr) {
        *lastError = errno;
    }
    return started;
}
