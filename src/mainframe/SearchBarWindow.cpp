// The search bar as a window: building it from its dialog template and the settings, the two
// extra-key pickers, the clearing of the conditions, the day ranges and the small writers of
// its controls. The search itself is in SearchBar.cpp.
#include <QWidget>
#include <algorithm>
#include <array>
#include <boost/format.hpp>
#include <map>
#include <optional>

#include "appbase/KyApp.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/DateUtil.h"
#include "mainframe/CivilDay.h"
#include "mainframe/ClientSources.h"
#include "mainframe/ExtraKeyCombo.h"
#include "mainframe/ExtraKeyInfo.h"
#include "mainframe/ModalityCheckBoxList.h"
#include "mainframe/SearchBar.h"
#include "mainframe/SearchBarForm.h"
#include "platform/desktop/Menu.h"
#include "platform/ui/QtMenu.h"
#include "records/study/StudyInfo.h"
#include "shell/KyClientApp.h"

namespace {

/// The preset right, which the right keyword "nopreset" removes.
constexpr std::uint32_t kRightPreset = 0x800;
constexpr int kDateListDays = 31;
/// The column a program started with the conditions reads the patient name from.
constexpr int kNameColumn = 112;

// The three tables run in parallel: one index picks the key list, the value edit and the value
// list of the same row.
constexpr std::array<int, 2> kKeyLists = {SearchBar::kExtraKey1, SearchBar::kExtraKey2};
constexpr std::array<int, 2> kValueEdits = {SearchBar::kExtraValue1, SearchBar::kExtraValue2};
constexpr std::array<int, 2> kValueLists = {SearchBar::kExtraList1, SearchBar::kExtraList2};

/// The day buttons' captions: with the single-day flag, for a count above 1, for one day.
struct DayCaptions {
    unsigned daysAgo;
    unsigned forDays;
    unsigned today;
};
constexpr DayCaptions kDayCaptions[] = {{95, 96, 97}, {98, 99, 100}};

/// The study column each extra key's value goes into for a program started with the conditions.
const std::map<std::string, StudyColumn>& extraKeyColumns() {
    static const std::map<std::string, StudyColumn> columns = {
        {"studyID", StudyColumn::StudyId},
        {"bodypart", StudyColumn::Bui},
        {"reqService", StudyColumn::RequestingService},
        {"reqPhysician", StudyColumn::RequestingPhysician},
        {"refPhysician", StudyColumn::ReferringPhysician},
        {"readPhysician", StudyColumn::ReadingPhysician1},
        {"aeTitle", StudyColumn::AeTitleReceived},
        {"station", StudyColumn::StationName},
        {"institution", StudyColumn::InstitutionNameReceived},
        {"other", StudyColumn::OtherId},
        {"comment", StudyColumn::CommentText},
    };
    return columns;
}

// Index for std::array::at: a negative one turns into a huge number, which at() rejects with an
// exception instead of reading out of bounds.
std::size_t at(int index) {
    return static_cast<std::size_t>(index);
}

} // namespace

void SearchBar::setClientApp(KyClientApp* app) {
    m_clientApp = app;
    m_app = app;
    if (app != nullptr)
        setSources(clientSearchSources(*app));
}

IniFile* SearchBar::userSettings() const {
    return m_clientApp != nullptr ? m_clientApp->getUserIni() : nullptr;
}

IniFile* SearchBar::prevSettings() const {
    return m_app != nullptr ? m_app->getIniFile(2) : nullptr;
}

// The local calendar day held as a day count, so that subtracting days crosses month ends and leap
// days correctly. std::tm counts years from 1900 and months from 0: tm_year 124, tm_mon 2 and
// tm_mday 15 give 2024-03-15.
std::chrono::sys_days SearchBar::localToday() const {
    const std::time_t now = clock();
    std::tm local{};
    localtime_r(&now, &local);
    return std::chrono::sys_days{std::chrono::year{local.tm_year + 1900} /
                                 std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)} /
                                 std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

std::string SearchBar::today(int daysBack) const {
    return util::convertDate(
        civil::format(std::chrono::year_month_day{localToday() - std::chrono::days{daysBack}}, "/"), true);
}

// First half of the read, change, write cycle followed by methods such as setItemText: taking over
// what the user typed keeps the later push from overwriting it with old values. Without a form the
// record itself is the state, and those methods work on it alone.
void SearchBar::pullFromForm() const {
    if (m_form != nullptr)
        m_form->readInto(fields);
}

void SearchBar::pushToForm() {
    if (m_form != nullptr)
        m_form->writeFrom(fields);
    // The wish for focus counts for one push; left set, each later push would hand it to the form
    // again.
    fields.focus = 0;
}

bool SearchBar::create(QWidget* parent) {
    const IniFile* local = m_app != nullptr ? m_app->getIniFile(1) : nullptr;
    const IniFile* user = userSettings();
    const bool keyImageNote = local != nullptr && local->getBool("MODE", "KIN", false);
    // The flag is reset after the old form is deleted, because a form going away runs onDestroy,
    // which sets it; the other order would keep the new form's keys from being saved.
    delete m_form;
    m_destroyed = false;
    m_form = new SearchBarForm(
        keyImageNote ? SearchBarForm::kTemplateWithKeyImageNote : SearchBarForm::kTemplate, parent);
    m_form->onExtraKeyChanged = [this](int index) { onExtraKeyChanged(index); };
    m_form->onKeyImageNoteChecked = [this] { onKeyImageNoteChecked(); };
    m_form->onDateKindChanged = [this] { onSelChangeDateKind(); };
    m_form->onButton = [this](int id) {
        if (m_commandTarget)
            m_commandTarget(id);
    };
    m_form->onResized = [this](int width) { onSize(width); };
    // onDestroy still reads the form and does nothing without one, so the pointer may be cleared
    // only afterwards.
    m_form->onDestroyed = [this] {
        onDestroy();
        m_form = nullptr;
    };
    // Comes first because the steps below ask the record which controls exist and take the
    // rectangle for the modality boxes from it.
    pullFromForm();
    fillKeyLists();
    loadSettings(local, user);
    loadRequestSettings(local);
    fillDateLists();
    if (user != nullptr && user->getBool("SEARCH", "INITIAL_TODAY", false)) {
        fields.texts[kDateFrom] = today(0);
        fields.texts[kDateTo] = today(0);
    }
    if (fields.exists(kModalityPlace)) {
        auto boxes = std::make_unique<ModalityCheckBoxList>();
        boxes->createCheckBoxes(m_form, fields.rects[kModalityPlace], user);
        setModalityBoxes(std::move(boxes), m_form);
    }
    setUpDayButton(0, kDay1, user);
    setUpDayButton(1, kDay2, user);
    showButtons(user);
    // Must precede setExtraKey, which pulls from the form and would otherwise replace the record
    // just filled with the state of the untouched controls.
    pushToForm();
    layoutControls(m_form->width());
    const IniFile* prev = prevSettings();
    // Brings back the keys that onDestroy saved. An empty name, or one no longer offered, selects
    // no key.
    for (int index = 0; index < 2; ++index)
        setExtraKey(index,
                    prev != nullptr ? prev->getValue("SEARCH", index == 0 ? "EXTRA1" : "EXTRA2", "") : "", "",
                    false);
    m_dateKind = 0;
    fields.dateKindSelection = 0;
    // Both value lists start hidden; the onExtraKeyChanged calls at the end show a list again if
    // its key has master values.
    fields.hidden.insert(kExtraList1);
    fields.hidden.insert(kExtraList2);
    pushToForm();
    onKeyImageNoteChecked();
    onExtraKeyChanged(0);
    onExtraKeyChanged(1);
    return true;
}

// Starts from default settings, so nothing from an earlier load survives; without a local file
// those defaults are the result.
void SearchBar::loadRequestSettings(const IniFile* local) {
    m_request = RequestSettings();
    if (local == nullptr)
        return;
    const auto flag = [local](const char* key) { return local->getBool("RECV_REQUEST", key, false); };
    m_request.showAllStudy = flag("SHOWALLSTUDY");
    m_request.accessionFilter = flag("ACCESSION_FILTER");
    m_request.onlyAccession = flag("ONLY_ACCESSION");
    m_request.accessionOtherFilter = flag("ACCESSION_OTHER_FILTER");
    m_request.accessionWarning1 = flag("ACCESSION_WARNING1");
    m_request.accessionWarning2 = flag("ACCESSION_WARNING2");
    m_request.requestOnlyPid = flag("REQUEST_ONLY_PID");
    m_request.addSearchDate = flag("ADD_SEARCH_DATE");
    m_request.addSearchDateMinus = local->getInt("RECV_REQUEST", "ADD_SEARCH_DATE_MINUS", 0);
    m_request.addSearchDatePlus = local->getInt("RECV_REQUEST", "ADD_SEARCH_DATE_PLUS", 0);
}

void SearchBar::fillKeyLists() {
    const IniFile* common = commonSettings();
    for (int index = 0; index < 2; ++index) {
        auto& rows = fields.keyItems.at(at(index));
        rows.clear();
        // Two cases hide the value edit: the template has no key list, or no key is offered, which
        // hides the key list as well.
        if (!fields.exists(kKeyLists.at(at(index)))) {
            fields.hidden.insert(kValueEdits.at(at(index)));
            continue;
        }
        rows = offeredExtraKeys(common);
        for (const int id : {kKeyLists.at(at(index)), kValueEdits.at(at(index))})
            fields.show(id, !rows.empty());
        // The old choice points at a row that may no longer be offered.
        fields.extraKeys.at(at(index)) = nullptr;
    }
}

void SearchBar::fillDateLists() {
    for (const int id : {kDateFrom, kDateTo}) {
        if (!fields.exists(id))
            continue;
        std::vector<std::string>& items = fields.items[id];
        // The empty first entry lets the user pick no date; the 31 days from today(0) back to
        // today(30) follow, 32 entries in all.
        items.assign(1, std::string());
        for (int day = 0; day < kDateListDays; ++day)
            items.push_back(today(day));
    }
}

void SearchBar::setUpDayButton(int index, int id, const IniFile* user) {
    int& count = index == 0 ? m_day1 : m_day2;
    bool& only = index == 0 ? m_only1 : m_only2;
    std::string& caption = index == 0 ? m_day1Text : m_day2Text;
    const std::string suffix = index == 0 ? "1" : "2";
    count =
        user != nullptr ? user->getInt("SEARCH", "DAY" + suffix, index == 0 ? 2 : 7) : (index == 0 ? 2 : 7);
    // A count of 0 or less removes the button: its caption is emptied and the single-day flag
    // dropped.
    if (count <= 0) {
        caption.clear();
        only = false;
        fields.show(id, false);
    } else {
        only = user != nullptr && user->getBool("SEARCH", "ONLY" + suffix, false);
        const DayCaptions& texts = kDayCaptions[index];
        // For the second button with count 7 this is message 98 with the single-day flag and 99
        // without it; count 1 without the flag takes 100. The flag decides first, so count 1 with
        // it still gives 98.
        const unsigned message = only ? texts.daysAgo : count > 1 ? texts.forDays : texts.today;
        // Every caption is formatted with the count, "Today" too, which has no field for it.
        boost::format format(util::getMessage(message));
        format.exceptions(boost::io::no_error_bits);
        caption = (format % count).str();
        fields.show(id, true);
    }
    if (fields.exists(id))
        fields.texts[id] = caption;
}

void SearchBar::showButtons(const IniFile* user) {
    const auto show = [this](int id, bool on) { fields.show(id, on); };
    // Presets depend on a user right, the buttons below on the user's settings, where only the
    // patient search is shown by default.
    show(kPresets, m_app != nullptr && m_app->hasRight(kRightPreset));
    const auto setting = [user](const char* key, bool def) {
        return user != nullptr ? user->getBool("SEARCH", key, def) : def;
    };
    show(kTools, setting("ANYPROGRAM_COND", false));
    show(kSearchByPatient, setting("PATFIND", true));
    show(kDetailSearch, setting("DETAILFIND", false));
    show(kExit, setting("EXITBTN", false));
}

void SearchBar::showMenuAt(int buttonId, std::shared_ptr<platform::desktop::Menu> menu) {
    QWidget* button = m_form != nullptr ? m_form->control(buttonId) : nullptr;
    if (button == nullptr || menu == nullptr)
        return;
    const QPoint corner = button->mapToGlobal(QPoint(0, button->height()));
    // When trackMenu is set it takes the menu over completely; the popup and its command handler
    // are then not made.
    if (trackMenu) {
        trackMenu(std::move(menu), corner.x(), corner.y());
        return;
    }
    // The menu belongs to the main window, so it outlives the bar and goes with the window.
    auto* popup = new platform::ui::QtMenu(std::move(menu), m_form->window());
    popup->setAttribute(Qt::WA_DeleteOnClose);
    // Captures a copy of the command target instead of this, because the popup can outlive the
    // bar.
    popup->setCommandHandler([target = m_commandTarget](unsigned id) {
        if (target)
            target(static_cast<int>(id));
    });
    if (preparePopup)
        preparePopup(*popup);
    popup->popup(corner);
}

// Saves the chosen extra keys for the next create. The flag makes a repeated call do nothing, and
// the pull fetches the last choices while the form can still be read.
void SearchBar::onDestroy() {
    if (m_destroyed || m_form == nullptr)
        return;
    m_destroyed = true;
    pullFromForm();
    if (IniFile* prev = prevSettings()) {
        prev->setValue("SEARCH", "EXTRA1", getExtraKeyName(0));
        prev->setValue("SEARCH", "EXTRA2", getExtraKeyName(1));
    }
}

// Decides which control takes the row's value: entries in the key's MASTER section give the list,
// none give the edit, and no key gives a disabled edit and a hidden list. The texts of both are
// emptied on the way, so a value must be written after this call, as setExtraKey does.
void SearchBar::onExtraKeyChanged(int index) {
    updateData();
    const int edit = kValueEdits.at(at(index));
    const int list = kValueLists.at(at(index));
    // shown: show, hide, or (nullopt) keep the visibility as it is. A key chosen by a preset or
    // a request while a destination cannot take extra keys leaves its value disabled.
    const bool blocked = isExtraKeyBlocked();
    const auto place = [this, blocked](int id, std::optional<bool> shown, bool enabled) {
        if (!fields.exists(id))
            return;
        if (shown.has_value())
            fields.show(id, *shown);
        fields.enable(id, enabled && !blocked);
        fields.texts[id].clear();
    };
    const std::string key = getExtraKeyName(index);
    if (key.empty()) {
        // The edit stays as it is shown: a list without keys keeps it hidden.
        place(edit, std::nullopt, false);
        fields.items[list].clear();
        place(list, false, false);
    } else if (fields.exists(list)) {
        std::vector<std::string>& values = fields.items[list];
        values.clear();
        const IniFile* common = commonSettings();
        // Entries are numbered from 1 and the first empty one ends the list: with 1, 2 and 4
        // filled in, 4 is not read. Without common settings no values are found and the edit is
        // used.
        for (int n = 1; common != nullptr; ++n) {
            const std::string value = common->getValue("MASTER:" + key, std::to_string(n), "");
            if (value.empty())
                break;
            values.push_back(value);
        }
        place(list, !values.empty(), !values.empty());
        place(edit, values.empty(), values.empty());
    } else {
        place(edit, true, true);
    }
    pushToForm();
}

// The code and name fields are enabled only while the box is checked; create calls this once to
// set the starting state.
void SearchBar::onKeyImageNoteChecked() {
    if (!fields.exists(kKeyImageNote))
        return;
    pullFromForm();
    for (const int id : {kKeyImageCode, kKeyImageName})
        fields.enable(id, fields.keyImageNoteChecked);
    pushToForm();
}

// Empties the values but leaves the chosen extra keys selected. With keepPatient the patient id
// and name stay; without it they go too, and the focus is set to the id.
void SearchBar::clearConditions(bool keepPatient) {
    pullFromForm();
    for (const int id :
         {kDateFrom, kDateTo, kAccessionNo, kExtraValue1, kExtraValue2, kExtraList1, kExtraList2}) {
        if (fields.exists(id))
            fields.texts[id].clear();
    }
    if (m_modalityBoxes)
        m_modalityBoxes->clearChecks();
    clearExtraConditions();
    if (!keepPatient) {
        for (const int id : {kPatientId, kPatientName}) {
            if (fields.exists(id))
                fields.texts[id].clear();
        }
        fields.focus = kPatientId;
    }
    pushToForm();
}

void SearchBar::updateExtraKeyState() {
    if (m_document == nullptr)
        return;
    pullFromForm();
    const bool blocked = isExtraKeyBlocked();
    for (int index = 0; index < 2; ++index) {
        for (const int id : {kKeyLists.at(at(index)), kValueEdits.at(at(index)), kValueLists.at(at(index))})
            fields.enable(id, !blocked);
    }
    pushToForm();
}

bool SearchBar::fillStudyFromConditions(StudyInfo& study) {
    updateData();
    study.setValue(StudyColumn::PatientId, getPatientIdText());
    study.setValue(kNameColumn, getItemText(kPatientName));
    study.setValue(StudyColumn::AccessionNo, getItemText(kAccessionNo));
    study.setValue(StudyColumn::StudyDateReceived, getFromDate(false));
    study.setValue(StudyColumn::ModalityReceived,
                   m_modalityBoxes ? m_modalityBoxes->getCheckedModalities() : std::string());
    for (int index = 0; index < 2; ++index) {
        // A key without a column, the empty name of a row with no key included, is skipped.
        const auto column = extraKeyColumns().find(getExtraKeyName(index));
        if (column != extraKeyColumns().end())
            study.setValue(column->second, getExtraValue(index));
    }
    return true;
}

// Any number other than 1 means the study date.
std::string SearchBar::getDateKindKey(int dateKind) {
    return dateKind == 1 ? "UPDATE_DATE" : "STUDY_DATE";
}

// Selects the key among those offered, lets onExtraKeyChanged choose and empty the value control,
// and only then writes the value, which would be wiped if written earlier. An unknown or empty
// name leaves the row without a key and returns false.
bool SearchBar::setExtraKey(int index, const std::string& name, const std::string& value, bool multiValue) {
    pullFromForm();
    const ExtraKeyInfo* chosen = nullptr;
    for (const ExtraKeyInfo* row : fields.keyItems.at(at(index))) {
        if (row->name == name)
            chosen = row;
    }
    fields.extraKeys.at(at(index)) = chosen;
    pushToForm();
    onExtraKeyChanged(index);
    if (chosen == nullptr)
        return false;
    std::string text = value;
    // Multiple values arrive separated by bars and are shown separated by spaces: "CT1|CT2"
    // becomes "CT1 CT2".
    if (multiValue)
        std::replace(text.begin(), text.end(), '|', ' ');
    const int list = kValueLists.at(at(index));
    fields.texts[fields.isVisible(list) ? list : kValueEdits.at(at(index))] = text;
    pushToForm();
    return true;
}

// Kinds 1 and 2 stand for the two day buttons; other kinds give today alone. With a count of 7 the
// range is today(6) to today(0), seven days counting today; with the single-day flag both ends are
// today(7).
void SearchBar::setPeriod(int kind) {
    pullFromForm();
    std::string from = today(0);
    std::string to = from;
    if (kind == 1 || kind == 2) {
        const int count = kind == 1 ? m_day1 : m_day2;
        if (kind == 1 ? m_only1 : m_only2) {
            from = today(count);
            to = from;
        } else {
            from = today(count > 1 ? count - 1 : 0);
        }
    }
    fields.texts[kDateFrom] = from;
    fields.texts[kDateTo] = to;
    pushToForm();
}

// Returns false and writes nothing to the form when the template lacks the control.
bool SearchBar::setItemText(int id, const std::string& text) {
    pullFromForm();
    if (!fields.exists(id))
        return false;
    fields.texts[id] = text;
    pushToForm();
    return true;
}
