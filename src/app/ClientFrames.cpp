#include "app/ClientFrames.h"

#include "app/ClientMainFrame.h"
#include "app/DebugSettings.h"
#include "shell/KyClientApp.h"

std::unique_ptr<ClientFrame> ClientFrames::createFrame(KyClientApp& app) {
    DebugSettings debug = DebugSettings::load(app.getIniFile(1));
    debug.apply();
    return std::make_unique<ClientMainFrame>(app, std::move(debug));
}
