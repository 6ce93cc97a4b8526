#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/messages/MessageIds.h"
#include "shell/CommandIds.h"

namespace platform::desktop {
class Menu;
}

class FramePanes;
class KyClientApp;
class MainFrame;
class SearchBarCommands;

/// The client's commands declared once, one row each: what a command is called, which message
/// labels it, its shortcut, the handler that runs it on the object owning its work, the rule
/// that enables or checks it and the rule that hides it. The menu bar, the context menus, the
/// tray menu and the shortcuts are all made from this table, so a command cannot reach a menu
/// without a handler; a command is added or changed in its row alone.
namespace commands {

/// Who owns a command's work.
enum class Owner {
    Frame,     ///< the main window (its own commands and the window's bars)
    SearchBar, ///< the search bar's commands (SearchBarCommands)
    Panes,     ///< the study or series view, or the target list
};

/// How a menu item or button of a command shows.
struct CommandState {
    bool enabled = true;
    bool checked = false;
    std::string text; ///< replaces the item's text when not empty
};

/// What the handlers work on: the window, the search bar's commands and the panes (none
/// without them).
struct Targets {
    MainFrame& frame;
    SearchBarCommands& search;
    FramePanes* panes;
};

/// Runs a command; the id gives a list's position. False when nothing handled it.
using Handler = bool (*)(Targets& targets, int id);
/// The rule that enables, checks or names a command's menu item.
using StateRule = CommandState (*)(const MainFrame& frame, int id);
/// Whether the client's options, rights or sources hide a command from its menus and bars.
using HideTest = bool (*)(KyClientApp& app);

/// Why a row hides its command. A command hidden for a right the client lacks is also refused
/// wherever it is sent from (a menu, a key, another program's post); one hidden by the edition,
/// an option or a missing source still runs when sent, as the settings program sends the user
/// settings command.
struct HideRule {
    enum class Kind {
        Offer, ///< the edition, an option or a source: only the menus and bars leave it out
        Right, ///< a right or the role: the command does not run without it
    };
    constexpr HideRule() = default;
    /// An offer rule: `hides` null for a command never hidden.
    constexpr HideRule(HideTest test) : hides(test) {}
    constexpr HideRule(Kind why, HideTest test) : kind(why), hides(test) {}

    Kind kind = Kind::Offer;
    HideTest hides = nullptr;
};

struct Command {
    int id;
    const char* name;     ///< for logs and tests
    unsigned label;       ///< the message of the menu text
    const char* shortcut; ///< the window's accelerator ("F5", "Ctrl+Space"); null for none
    Owner owner;
    StateRule state;
    Handler run;
    HideRule hidden;
};

/// Every command of the table, in the order the menus list them.
const std::vector<Command>& table();
/// The command of an id; the twenty-item lists (presets, programs, tools) have one entry each,
/// their first id. Null for an id the table does not hold.
const Command* find(int id);
/// The command a list id belongs to (a preset, a program, a tool): its first id; the id itself
/// otherwise.
int listHead(int id);

/// Runs the command of an id with its row's handler; an id the table does not hold goes to the
/// panes. A refused command (isRefused) does nothing but say so in the log, and counts as
/// handled. False when nothing handled it.
bool run(Targets& targets, int id);
/// The state of the command of an id by its row's rule; an id the table does not hold takes the
/// panes' rule.
CommandState stateOf(const MainFrame& frame, int id);
/// Whether the row of the id hides its command for the client; false for an id without a row.
bool isHidden(KyClientApp& app, int id);
/// Whether the command of the id must not run: its row hides it for a right the client lacks.
/// Says so in the client's log (a warning naming the command) when it does.
bool isRefused(KyClientApp& app, int id);

/// The ids of a list of twenty from its first id.
std::vector<unsigned> listIds(int first);

/// The menu text of a command: its label and, after a tab, its shortcut.
std::string menuText(const Command& command);
/// The label of a command as a tool tip shows it: without the menu's mnemonic ("&Show",
/// "表示(&S)" show "Show", "表示"), a doubled "&" as one. For an id the table does not hold,
/// the message of the id.
std::string toolTipText(unsigned id);

/// A menu of the main menu bar: its title message and its items (0 a separator, a negative
/// number the judgement submenu).
struct MenuLayout {
    unsigned title;
    std::vector<int> items;
};
constexpr int kJudgementSubmenu = -1;

/// File, Search, Operation, View, Help.
const std::vector<MenuLayout>& mainMenu();
/// The tray menu: settings program, associations, about, publisher list, the two restarts, exit.
const std::vector<int>& trayMenu();
/// The study list's and the series list's context menus.
const std::vector<int>& studyPopup();
const std::vector<int>& seriesPopup();

/// A menu of the items with their texts (the judgement submenu included).
std::shared_ptr<platform::desktop::Menu> buildMenu(const std::vector<int>& items);

/// The message of the tray menu's external tools submenu ("External tool").
constexpr unsigned kExternalToolTitle = msg::kExternalTool;

} // namespace commands
