// kyclient: the study search client. The subsystems are being built from the bottom up; until
// the user interface exists, the program runs its headless start-up and reports what it did.

#include <cstdio>
#include <exception>
#include <string>

#include "appbase/KyApp.h"
#include "appbase/LoginInfo.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/system/SystemHelpers.h"
#include "platform/os/Files.h"
#include "platform/os/Process.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SafeFile.h"

extern const unsigned char kSampleLocalIni[];
extern const unsigned long kSampleLocalIniSize;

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
}

/// The rights the anonymous light record hands the viewer: its menu and toolbar options.
std::uint32_t viewerOptions(const IniFile& local) {
    std::uint32_t flags = local.getBool("OPTION", "HIDE_MENU", false) ? 0x303 : 0x10303;
    if (!local.getBool("OPTION", "FIXED_TOOLBAR", false)) {
        flags |= 0x20000;
    }
    return flags;
}

int start(KyApp& app) {
    if (!app.InitInstance()) {
        return 1;
    }
    const std::string claim = app.getMutexName("KYCLIENT");
    if (app.claimProcess(claim.c_str(), 0)) {
        std::printf("kyclient: another client of instance %s runs (%s)\n", app.getInstanceName().c_str(),
                    claim.c_str());
        return 0;
    }
    if (app.claimFailed()) {
        std::printf("kyclient: the process claim %s could not be made; going on\n", claim.c_str());
    }
    LoginInfo* login = app.getLoginInfo();
    login->writeAnonymousClient(app.getLogger(), 0);
    login->writeAnonymousLite(app.getLogger(), viewerOptions(*app.getIniFile(1)));
    app.loadPrevIni("KyClient", false);
    std::printf("kyclient: instance %s, window %s, previous values %s\n", app.getInstanceName().c_str(),
                app.getClientWindowName().c_str(), app.getProfileFileName().c_str());
    std::printf("kyclient: %s\n", util::getMessage(542).c_str());
    std::printf("kyclient: %s\n", util::getMessage(543).c_str());
    app.uploadPrevIni();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string commandLine = platform::ownCommandLine(argc, argv);
        const std::string home = platform::programFolder();
        std::printf("kyclient: program folder %s\n", home.c_str());
        installSampleSettings(home);
        KyApp app(1, 1);
        app.setCommandLine(commandLine);
        return start(app);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kyclient: %s\n", e.what());
        return 1;
    }
}
