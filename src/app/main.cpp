// kyclient: the study search client. It starts hidden, starts the viewer and serves the
// messages that the viewer and other programs send its main window until it is closed.

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/ClientFrames.h"
#include "app/CommandLineHelp.h"
#include "core/system/VersionInfo.h"
#include "platform/base/MessageBox.h"
#include "platform/desktop/ShellNotify.h"
#include "platform/ipc/MessageLoop.h"
#include "platform/os/Files.h"
#include "platform/os/Process.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SafeFile.h"
#include "platform/os/ShippedFiles.h"
#include "platform/ui/Application.h"
#include "shell/ClientFileIcons.h"
#include "shell/KyClientApp.h"

extern const unsigned char kSampleLocalIni[];
extern const unsigned long kSampleLocalIniSize;
extern const platform::ShippedFileData kShippedFiles[];
extern const unsigned long kShippedFilesCount;

namespace {

/// A fresh program folder gets the sample local settings, so that the first start finds some.
void installSampleSettings(const std::string& home) {
    if (platform::entryExists(home + "KyLocal.ini") || platform::entryExists(home + "KyCommon.ini")) {
        return;
    }
    platform::SafeFileWriter writer(home + "KyLocal.ini");
    writer.write(std::string(reinterpret_cast<const char*>(kSampleLocalIni), kSampleLocalIniSize));
    writer.commit();
    std::printf("kyclient: installed the sample settings %sKyLocal.ini\n", home.c_str());
    std::fflush(stdout);
    // A binary without its language resources and SQL scripts beside it or in a prefix gets
    // them in the program folder; without them it still starts, and names what it misses.
    try {
        platform::copyMissingShippedFiles(kShippedFiles, kShippedFilesCount);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kyclient: %s\n", e.what());
    }
}

/// Without a display the window system is Qt's offscreen one: the client runs hidden anyway.
void chooseWindowSystem() {
    const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (!display && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
}

/// The command line without the program path, which is its first argument.
std::string argumentsOf(const std::string& commandLine) {
    std::size_t at = 0;
    if (!commandLine.empty() && commandLine[0] == '"') {
        const std::size_t close = commandLine.find('"', 1);
        at = close == std::string::npos ? commandLine.size() : close + 1;
    } else {
        at = commandLine.find(' ');
        at = at == std::string::npos ? commandLine.size() : at;
    }
    const std::size_t start = commandLine.find_first_not_of(' ', at);
    return start == std::string::npos ? std::string() : commandLine.substr(start);
}

} // namespace

int main(int argc, char** argv) {
    try {
        // Asked before anything else runs: the answer changes nothing on the user's desktop.
        if (command_line_help::answer(std::vector<std::string>(argv + 1, argv + argc),
                                      getModuleVersionInfo("").productVersion, stdout)) {
            return 0;
        }
        installSampleSettings(platform::programFolder());
        chooseWindowSystem();
        platform::ui::Application qt(argc, argv);
        // The client ends when its main window goes (which quits the loop), never because its
        // last visible window closed: with the main window hidden beside the viewer, closing
        // the about box of the tray menu would end it.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        if (std::string(std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "") ==
            "offscreen") {
            // Nobody could answer a box drawn offscreen: its text goes to standard error and
            // its default button answers, as without a user interface.
            platform::setMessageBoxHandler({});
        }
        // The desktop learns of changed file associations through the exporter.
        platform::shell::setChangeHook([](long) { exportClientAssociations(); });
        KyClientApp app;
        app.setRawCommandLine(argumentsOf(platform::ownCommandLine(argc, argv)));
        app.setFrameFactory(std::make_unique<ClientFrames>());
        int code = 0;
        if (app.InitInstance()) {
            code = qt.exec();
        }
        app.destroyMainFrame();
        const int exitCode = app.ExitInstance();
        if (app.hasStartFailed()) {
            return 1;
        }
        return code != 0 ? code : exitCode;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kyclient: %s\n", e.what());
        return 1;
    }
}
