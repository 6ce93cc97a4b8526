/*
 * Reads the debug switches from the local settings and puts the trace output and the message-box
 * log into effect for the process. load only fills a value object; nothing changes until apply
 * runs on it. The remaining fields are not touched by apply.
 */
#include "app/DebugSettings.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/settings/IniFile.h"
#include "platform/base/MessageBox.h"
#include "platform/os/DebugOutput.h"

DebugSettings DebugSettings::load(const IniFile* local) {
    DebugSettings settings;
    if (local != nullptr) {
        settings.showMainWindow = local->getBool("DEBUG", "SHOW_MAIN_WINDOW", false);
        settings.traceToStderr = local->getBool("DEBUG", "TRACE_STDERR", false);
        settings.screenshotDir = local->getString("DEBUG", "SCREENSHOT_DIR", "");
        settings.messageBoxLog = local->getString("DEBUG", "MESSAGEBOX_LOG", "");
        settings.folderAnswer = local->getString("DEBUG", "FOLDER_ANSWER", "");
    }
    return settings;
}

void DebugSettings::apply() const {
    platform::setDebugOutputToStderr(traceToStderr);
    if (messageBoxLog.empty()) {
        return;
    }
    // The handler can be called after this object is gone, so it captures a copy of the path
    // instead of this.
    const std::string path = messageBoxLog;
    platform::setMessageBoxHandler(
        [path](const std::string& text, const std::string& caption, unsigned style) {
            const int answer = platform::messageBoxDefault(style);
            std::string line =
                std::to_string(style) + '\t' + caption + '\t' + text + '\t' + std::to_string(answer);
            // Line breaks become blanks so that each box takes one line of the log: "a\r\nb" is
            // written as "a  b".
            for (char& c : line) {
                if (c == '\n' || c == '\r') {
                    c = ' ';
                }
            }
            line += '\n';
            // A log that cannot be opened loses the line but never changes the answer.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (fd >= 0) {
                const ssize_t written = ::write(fd, line.data(), line.size());
                (void)written;
                ::close(fd);
            }
            return answer;
        });
}
