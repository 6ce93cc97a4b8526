#include "app/ClientFrames.h"

#include "app/ClientMainFrame.h"
#include "app/DebugSettings.h"
#include "shell/KyClientApp.h"

void ClientFrames::settingsRead(KyClientApp& app) {
    DebugSettings::load(app.getIniFile(1)).apply();
}

std::unique_ptr<ClientFrame> ClientFrames::createFrame(KyClientApp& app) {
    return std::make_unique<ClientMainFrame>(app, DebugSettings::load(app.getIniFile(1)));
}
