#pragma once

#include <string>

class IniFile;

/// The switches of section [DEBUG] of the local settings that let a person or a test see the
/// hidden client: "SHOW_MAIN_WINDOW" shows the frame after start-up, "SCREENSHOT_DIR" names a
/// folder for PNGs of the frame, "MESSAGEBOX_LOG" a file that receives each message box, which
/// is then answered with its default button unseen, "FOLDER_ANSWER" the folder that answers every
/// folder picker unseen, "TRACE_STDERR" copies the start-up and window-message traces, which go
/// to the log, to standard error as well.
struct DebugSettings {
    bool showMainWindow = false;
    bool traceToStderr = false;
    std::string screenshotDir;
    std::string messageBoxLog;
    std::string folderAnswer;

    static DebugSettings load(const IniFile* local);
    /// Sends the traces where they are asked for, and installs the message-box log when one is
    /// named.
    void apply() const;
};
