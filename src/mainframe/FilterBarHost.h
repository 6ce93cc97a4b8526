#pragma once

#include "platform/ipc/Window.h"

namespace platform::desktop {
class CommandUpdater;
}

/// What the list filter bar needs of the main window and the application: where its buttons
/// post their commands, who answers their enabled and checked states, which commands the
/// application hides, and whether the client searches more than the main image server.
class FilterBarHost {
public:
    virtual ~FilterBarHost() = default;

    /// The main window, which receives the bar's commands.
    virtual platform::ipc::WindowHandle mainWindow() const = 0;
    /// Answers the command-UI queries of the bar's buttons; null: every button stays enabled.
    virtual platform::desktop::CommandUpdater* commandUpdater() = 0;
    virtual bool isHiddenCommand(unsigned command) const = 0;
    /// Further image servers, a local database, a DICOM peer or a DICOMweb server chosen as a
    /// search target: the bar then shows a second row naming the destinations.
    virtual bool hasFurtherSources() const = 0;
};
