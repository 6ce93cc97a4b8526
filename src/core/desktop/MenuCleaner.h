#pragma once

#include "platform/desktop/Menu.h"

/// Removes commands from a menu tree by a rule a subclass supplies, and tidies the separators
/// and empty popups the removal leaves behind.
class MenuCleaner {
public:
    virtual ~MenuCleaner() = default;

    /// True when anything was removed; false for a null or empty menu.
    bool clean(platform::desktop::Menu* menu);

    /// True when the command is to be removed.
    virtual bool isRemoved(unsigned commandId) = 0;

private:
    void tidySeparators(platform::desktop::Menu& menu, std::size_t position, bool wasFirst, bool wasLast);
};
