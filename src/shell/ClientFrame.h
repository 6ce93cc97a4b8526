#pragma once

#include <cstdint>
#include <memory>

class KyClientApp;

/// The client's main window as the application object sees it. The main window lives above
/// the shell; the program installs a factory that makes it (the document template).
class ClientFrame {
public:
    virtual ~ClientFrame() = default;

    /// The handle other programs find the window by; 0 when it has none.
    virtual std::uint32_t handle() const = 0;
    /// Restores layout and settings, makes the search bar, starts the timers.
    virtual void onInitDocument() = 0;
    /// The start-up has finished: close requests and the user messages are served from now on.
    virtual void setInitialized(bool initialized) = 0;
    /// A close arrived during the start-up; the start-up posts it again when it ends.
    virtual bool isReclose() const = 0;
    /// Hides the window (it stays registered for other programs).
    virtual void hide() = 0;
    /// The desktop session ends the program (a logout, a closed terminal): the window closes
    /// as by Exit, without asking, so that everything the ordinary end saves is saved.
    virtual void endSession() = 0;
};

/// Makes the main window with its document and views for the application.
class ClientFrameFactory {
public:
    virtual ~ClientFrameFactory() = default;
    /// The local settings have just been read, before anything of the start-up may show a box.
    virtual void settingsRead(KyClientApp& app) { (void)app; }
    /// Null when the window cannot be made.
    virtual std::unique_ptr<ClientFrame> createFrame(KyClientApp& app) = 0;
};
