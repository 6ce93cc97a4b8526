#pragma once

// What the dialog tests share: message boxes answered from a script and recorded, the settings
// stores of a context in memory, and a trap for exports that write beside their target.

#include <deque>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "core/settings/IniFileMap.h"
#include "dialogs/DialogContext.h"
#include "platform/base/MessageBox.h"
#include "support/TestSupport.h"

namespace dialogtest {

/// A link planted where a guessable temporary name of an export would be (the target's name,
/// ".tmp" and the process ID), pointing at a file outside; outside() reads that file.
class PlantedTemporary {
public:
    PlantedTemporary(const std::string& target, const std::string& outside) : m_outside(outside) {
        kytest::writeFile(m_outside, "outside");
        std::filesystem::create_symlink(m_outside, target + ".tmp" + std::to_string(::getpid()));
    }
    std::string outside() const { return kytest::readFile(m_outside); }

private:
    std::string m_outside;
};

/// While it lives, message boxes are recorded (text, caption, style) and answered from the
/// script, or with the first button of the style when the script is used up.
class ScriptedBoxes {
public:
    struct Shown {
        std::string text;
        std::string caption;
        unsigned style;
    };

    explicit ScriptedBoxes(std::deque<int> answers = {}) : m_answers(std::move(answers)) {
        m_previous = platform::setMessageBoxHandler(
            [this](const std::string& text, const std::string& caption, unsigned style) {
                shown.push_back({text, caption, style});
                if (m_answers.empty())
                    return platform::messageBoxButtons(style).front();
                const int answer = m_answers.front();
                m_answers.pop_front();
                return answer;
            });
    }
    ~ScriptedBoxes() { platform::setMessageBoxHandler(m_previous); }
    ScriptedBoxes(const ScriptedBoxes&) = delete;
    ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;

    std::vector<Shown> shown;

private:
    std::deque<int> m_answers;
    platform::MessageBoxHandler m_previous;
};

/// A context over settings stores in memory, English messages.
struct Stores {
    Stores() {
        util::loadMessageTable("en");
        context.commonIni = &common;
        context.localIni = &local;
        context.previousIni = &previous;
        context.userIni = &user;
    }
    IniFileMap common, local, user;
    IniFileManager previous; ///< the previous values, which tests also save to a file
    dialogs::DialogContext context;
};

} // namespace dialogtest
