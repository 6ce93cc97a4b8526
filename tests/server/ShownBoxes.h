/*
 * Replaces the platform's message box handler while an object lives, collects the texts in the
 * order shown and puts the earlier handler back at the end. Nested objects must therefore be
 * destroyed in reverse order.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/base/MessageBox.h"

/// Records the message boxes shown while it lives, answering each with OK.
class ShownBoxes {
public:
    ShownBoxes() {
        m_previous =
            platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
                texts.push_back(text);
                return platform::kIdOk;
            });
    }
    ~ShownBoxes() { platform::setMessageBoxHandler(m_previous); }
    // The installed handler captures this, so a copy would not receive any texts and would restore
    // the handler a second time.
    ShownBoxes(const ShownBoxes&) = delete;
    ShownBoxes& operator=(const ShownBoxes&) = delete;

    std::vector<std::string> texts;

private:
    platform::MessageBoxHandler m_previous;
};
