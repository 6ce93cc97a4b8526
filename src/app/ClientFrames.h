#pragma once

#include <memory>

#include "shell/ClientFrame.h"

/// The client's document template: makes the main window with what the program has of its
/// document, panes and bar, binds the visible frame to it when the debug settings ask for one,
/// ends the message loop when the window is destroyed and has the end signals close it.
class ClientFrames : public ClientFrameFactory {
public:
    /// Installs the debug switches that must hold from the first message box on.
    void settingsRead(KyClientApp& app) override;
    std::unique_ptr<ClientFrame> createFrame(KyClientApp& app) override;
};
