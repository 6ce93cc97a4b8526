/*
 * Carries out the search bar's commands by calling the bar, the document, the dialogs and the
 * menus, which are set from outside and may be null. The bar's fields are the shared state: a
 * command first changes them and then calls search(), which reads them, so that order must hold.
 * The calendar and the conditions dialog take a round trip, with values read from the bar, edited
 * in a local copy and written back. Presets are read from the user settings each time they are
 * listed or applied, and the menu's command ids are built from the same positions that applyPreset
 * takes.
 */
#include "mainframe/SearchBarCommands.h"

#include <cstdio>

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/DateUtil.h"
#include "mainframe/CommandTable.h"
#include "mainframe/SearchPreset.h"
#include "net/ConditionDate.h"
#include "platform/base/MessageBox.h"
#include "platform/desktop/Menu.h"
#include "profiles/ToolInfoList.h"
#include "records/study/StudyInfo.h"
#include "shell/CommandIds.h"
#include "shell/KyClientApp.h"

namespace {

/// A text of a message pattern filled with the numbers and an optional name.
template <typename... Args> std::string searchBarCommandsFormatted(const std::string& pattern, Args... args) {
    // Longer results are cut at 511 bytes plus the terminator. The arguments must match the
    // pattern's placeholders in number, order and type, which the compiler cannot verify for
    // patterns from the message table; names therefore go in as c_str().
    char text[512];
    std::snprintf(text, sizeof text, pattern.c_str(), args...);
    return text;
}

/// The preset menu's item of a position: the first ten carry a mnemonic and their number key.
std::string presetText(int position, const std::string& name) {
    // Positions count from 0, labels from 1: position 2 named "Chest" gives "&3 : Chest\tnum2",
    // position 12 gives "13 : Chest". An unnamed preset uses a message pattern that takes the
    // number twice and, among the first ten, the position as well.
    const int number = position + 1;
    if (position < 10) {
        return name.empty()
                   ? searchBarCommandsFormatted(util::getMessage(msg::kPresetNum), number, number, position)
                   : searchBarCommandsFormatted("&%d : %s\tnum%d", number, name.c_str(), position);
    }
    return name.empty() ? searchBarCommandsFormatted(util::getMessage(msg::kPreset), number, number)
                        : searchBarCommandsFormatted("%d : %s", number, name.c_str());
}

/// A date field's eight digits as a date; anything else is no date.
ConditionDate dateOfField(const std::string& text) {
    ConditionDate date;
    // Requiring exactly eight digits first means std::stoi below cannot throw: "20240305" splits
    // into 2024, 3 and 5, while "2024/3/5" or an empty field returns the default date.
    if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos) {
        return date;
    }
    date =
        ConditionDate::of(std::stoi(text.substr(0, 4)), static_cast<unsigned>(std::stoi(text.substr(4, 2))),
                          static_cast<unsigned>(std::stoi(text.substr(6, 2))));
    // Eight digits can still name no calendar day, as 20240230 does, so the built date is tested
    // again and marked.
    if (!date.isValid()) {
        date.status = ConditionDate::Invalid;
    }
    return date;
}

/// A date in the date fields' display form; empty for no date.
std::string fieldTextOf(const ConditionDate& date) {
    if (!date.isValid()) {
        return {};
    }
    // The casts turn the calendar types into plain numbers that can pass through snprintf's
    // variable arguments; 5 March 2024 becomes "2024/03/05" before convertDate changes it to the
    // display form.
    return util::convertDate(searchBarCommandsFormatted("%04d/%02u/%02u", static_cast<int>(date.date.year()),
                                                        static_cast<unsigned>(date.date.month()),
                                                        static_cast<unsigned>(date.date.day())),
                             true);
}

} // namespace

void SearchBarCommands::searchDays(int which) {
    if (m_bar != nullptr) {
        m_bar->setDayRange(which);
        m_bar->search();
    }
}

void SearchBarCommands::searchPatientOnly() {
    if (m_bar == nullptr) {
        return;
    }
    // Tested before anything is cleared, so a refused command leaves the fields as they were. A
    // patient name alone does not pass.
    if (m_bar->patientId().empty()) {
        platform::messageBox(util::getMessage(msg::kPatientIDNotSpecified1293), {}, platform::kMbOk);
        return;
    }
    m_bar->clearConditions(true);
    m_bar->search();
}

void SearchBarCommands::clearResult() {
    // The result goes together with the bar's conditions, never without them.
    if (m_bar == nullptr) {
        return;
    }
    m_bar->clearConditions(false);
    if (m_document != nullptr) {
        m_document->clearSelection();
    }
}

void SearchBarCommands::clearConditions() {
    if (m_bar != nullptr) {
        m_bar->clearConditions(false);
    }
}

void SearchBarCommands::search() {
    if (m_bar != nullptr) {
        m_bar->search();
    }
}

void SearchBarCommands::detailSearch() {
    // The dialog searches by itself; its result changes nothing here.
    if (m_dialogs != nullptr && m_document != nullptr) {
        if (SearchDocument* view = m_document->searchDocument()) {
            m_dialogs->detailSearch(*view);
        }
    }
}

void SearchBarCommands::calendar() {
    if (!isBarShown() || m_dialogs == nullptr) {
        return;
    }
    // A field without eight digits of a real day goes in as no date. If the dialog leaves it that
    // way, the field ends up empty, because fieldTextOf returns no text for it.
    ConditionDate from = dateOfField(m_bar->fromDate());
    ConditionDate to = dateOfField(m_bar->toDate());
    // Zeroed so that the dialog gets the point 0, 0 if buttonRect writes nothing; otherwise left
    // and bottom place it under the button.
    platform::gfx::RECT button{};
    m_bar->buttonRect(cmd::kCalendarButton, button);
    m_dialogs->calendar(from, to, button.left, button.bottom);
    // Cancelled or not, the fields show the dates as they stand.
    m_bar->setDates(fieldTextOf(from), fieldTextOf(to));
}

void SearchBarCommands::searchConditions() {
    if (m_bar == nullptr || m_barShown || m_dialogs == nullptr) {
        return;
    }
    // The dialog edits this local copy, so the bar changes and searches only after a true result.
    SearchPreset conditions;
    m_bar->storeToPreset(conditions);
    if (m_dialogs->searchConditions(conditions)) {
        m_bar->applyPreset(conditions);
        m_bar->search();
    }
}

void SearchBarCommands::showPopupAt(int buttonId, std::shared_ptr<platform::desktop::Menu> menu) {
    // At the bar's button while the bar shows, else at the cursor.
    if (isBarShown() && m_bar->showMenuAtButton(buttonId, menu)) {
        return;
    }
    if (m_menus != nullptr) {
        m_menus->trackAtCursor(std::move(menu));
    }
}

void SearchBarCommands::showPresetMenu() {
    showPopupAt(cmd::kPresetButton, presetMenu());
}

std::shared_ptr<platform::desktop::Menu> SearchBarCommands::presetMenu() {
    auto menu = std::make_shared<platform::desktop::Menu>();
    const IniFile* user = m_app.getUserIni();
    bool listed = false;
    // Without user settings the loop does not run and the menu holds just the editor command.
    for (int position = 0; user != nullptr && position < SearchPreset::kCount; ++position) {
        SearchPreset preset;
        preset.load(*user, position, m_app.getLogger());
        if (preset.blank) {
            continue;
        }
        // The command comes from the stored position, not from the place in the menu: with
        // positions 0 and 3 filled, the second entry still applies position 3.
        menu->appendCommand(static_cast<unsigned>(cmd::presetCommand(position)),
                            presetText(position, preset.name));
        listed = true;
    }
    if (listed) {
        menu->appendSeparator();
    }
    // Added even when no preset is listed, so the menu is not empty. The command table must
    // contain kEditPresets, since the result of find is dereferenced directly.
    menu->appendCommand(cmd::kEditPresets, commands::menuText(*commands::find(cmd::kEditPresets)));
    return menu;
}

void SearchBarCommands::applyPreset(int position) {
    const IniFile* user = m_app.getUserIni();
    if (m_bar == nullptr || user == nullptr) {
        return;
    }
    SearchPreset preset;
    preset.load(*user, position, m_app.getLogger());
    if (preset.blank) {
        return;
    }
    // A preset without conditions would search for everything, which needs the user's FINDALL
    // setting. The test comes before the bar is touched, so a refusal keeps its current fields.
    if (!user->getBool("SEARCH", "FINDALL", false) && preset.isEmpty(true)) {
        platform::messageBox(util::getMessage(msg::kSearchConditionNotSpecified), {}, platform::kMbOk);
        return;
    }
    m_bar->applyPreset(preset);
    m_bar->search();
    // The preset's extra conditions stay in the bar until they are emptied. This must follow the
    // search, which still needs them, and keeps them out of the next one.
    m_bar->clearExtraConditions();
}

void SearchBarCommands::showProgramMenu() {
    const ToolInfoList* tools = m_app.getFindTools();
    if (tools == nullptr || tools->size() == 0) {
        return;
    }
    // Starts null and is shown only if createMenu has set it.
    std::shared_ptr<platform::desktop::Menu> menu;
    const std::vector<unsigned> ids = commands::listIds(cmd::kFirstConditionProgram);
    tools->createMenu(menu, ids.data(), cmd::kListSize, false);
    if (menu) {
        showPopupAt(cmd::kToolsButton, std::move(menu));
    }
}

void SearchBarCommands::runConditionProgram(int position) {
    const ToolInfoList* tools = m_app.getFindTools();
    if (tools == nullptr || m_bar == nullptr) {
        return;
    }
    // A record of the conditions, found by no source.
    constexpr int kNoSource = 0;
    StudyInfo study(kNoSource);
    // When the bar cannot fill the record, no program is started. The position must not be
    // negative, as it is converted to an unsigned index.
    if (m_bar->fillStudyFromConditions(study)) {
        tools->execute(static_cast<std::size_t>(position), &study, m_app.getLoginInfo(),
                       m_app.getProfilePath("Temp"));
    }
}

void SearchBarCommands::searchCurrentPatient() {
    std::string patientId;
    if (m_bar == nullptr || m_document == nullptr || !m_document->currentPatientId(patientId)) {
        return;
    }
    // Clearing with false also empties the patient ID, so the ID is fetched from the document
    // before this and written to the bar after it.
    m_bar->clearConditions(false);
    m_bar->setPatientId(patientId);
    m_bar->search();
}

bool SearchBarCommands::dayButtonState(int which, std::string& text) const {
    // A missing bar counts as a button without a caption: the text becomes "-" and the false
    // result disables the entry.
    const std::string caption = m_bar != nullptr ? m_bar->dayButtonText(which) : "";
    text = caption.empty() ? "-"
                           : searchBarCommandsFormatted(util::getMessage(msg::kSearch), caption.c_str(),
                                                        which == 1 ? "F2" : "F3");
    return !caption.empty();
}
