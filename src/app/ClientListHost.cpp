/*
 * Answers the panes' requests by passing them to the document, the application or the main frame,
 * with small adaptations on the way. Commands chosen in a popup are posted to the frame's window,
 * while the state of menu items is asked from the frame directly. Holds on the study list also
 * count the running commands, and the end of the outermost one triggers a callback. Absent
 * settings files are replaced by a member map, so the settings getters can return references.
 */
#include "app/ClientListHost.h"

#include "app/ClientMenus.h"
#include "controls/CCoolMenu.h"
#include "core/desktop/WindowUtil.h"
#include "lists/StudyDialogs.h"
#include "mainframe/KyClientDoc.h"
#include "mainframe/MainFrame.h"
#include "net/DicomNetSettings.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/ui/QtMenu.h"
#include "profiles/ToolInfoList.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "shell/KyClientApp.h"

#include <memory>

namespace {

/// The rights bit that forbids saving lists to files.
constexpr std::uint32_t kNoSaveRight = 0x80000000u;
// These three are the indexes handed to KyClientApp::getIniFile; the user settings have a getter
// of their own.
constexpr int kCommonSettings = 0;
constexpr int kLocalSettings = 1;
constexpr int kPreviousValues = 2;

} // namespace

ClientListHost::ClientListHost(KyClientApp& app, KyClientDoc& document, MainFrame& frame)
    : m_app(app), m_document(document), m_frame(frame) {
    // Read once, at construction: hasOwnAeTitle keeps giving this answer even if the setting
    // changes later. Without a local settings file it stays false.
    if (const IniFile* local = app.getIniFile(kLocalSettings)) {
        m_ownAeTitle = !DicomNetSettings::load(*local, app.getLogger()).aeTitle.empty();
    }
}

IniFile& ClientListHost::orEmpty(IniFile* file) {
    return file != nullptr ? *file : m_noSettings;
}

// ---- the search controller -----------------------------------------------------------------

StudyInfoList& ClientListHost::studyList() {
    return m_document.getStudies();
}

StudyListHold ClientListHost::holdStudies() {
    // Counted before the document is asked for its hold, so isInCommand is already true during
    // that call.
    ++m_commandDepth;
    auto studies = std::make_shared<StudyListHold>(m_document.holdStudies());
    return StudyListHold([this, studies]() mutable {
        // The document's hold is released before the count drops, so the callback below runs after
        // this hold on the studies is gone.
        studies.reset();
        // With two nested holds the count goes 2, 1, 0, and the callback runs only at 0. It may be
        // unset, hence the second test.
        if (--m_commandDepth == 0 && m_commandsEnded) {
            m_commandsEnded();
        }
    });
}

bool ClientListHost::keepListOrder() const {
    return m_document.isFromUidList();
}

void ClientListHost::selectStudy(StudyInfo* study) {
    m_document.selectStudy(study);
}

void ClientListHost::showImage(StudyInfo* study, bool continuation, bool last) {
    // The null arguments leave series, image and request option unspecified: only the study is
    // named.
    m_document.showImage(study, nullptr, nullptr, continuation, nullptr, last);
}

void ClientListHost::showRequestedStudy(StudyInfo* study, bool following, const RequestOption& request) {
    m_document.showImage(study, nullptr, nullptr, following, &request, true);
}

bool ClientListHost::addTargetStudy(const StudyInfo* study) {
    return m_document.addTargetStudy(study);
}

StudyInfoList& ClientListHost::targetList() {
    return m_document.getTargetStudies();
}

// The document reads a UID list straight into its target list, emptied first. The target list
// window wants the studies apart, so that a file that cannot be read leaves its list as it was:
// the present targets step aside while the document reads and come back afterwards.
bool ClientListHost::openTargetList(const std::string& path, StudyInfoList& into) {
    StudyInfoList& targets = m_document.getTargetStudies();
    // Copies the pointers in their order, so the same study objects can be put back below.
    std::vector<StudyInfo*> present(targets.begin(), targets.end());
    targets.clear();
    const bool read = m_document.openTargetList(path, true);
    // Appends to what the caller's list already holds, and does so whatever the read returned; the
    // caller has to look at the result.
    into.insert(into.end(), targets.begin(), targets.end());
    targets.clear();
    // The former targets return on success and on failure alike, in their old order.
    targets.insert(targets.end(), present.begin(), present.end());
    return read;
}

StudyInfo* ClientListHost::currentStudy() {
    return m_document.getCurrentStudy();
}

SeriesInfo* ClientListHost::currentSeries() {
    return m_document.getCurrentSeries();
}

void ClientListHost::selectSeries(SeriesInfo* series) {
    m_document.selectSeries(series);
}

void ClientListHost::showSeries(StudyInfo* study, SeriesInfo* series, ImageInfo* image) {
    m_document.showImage(study, series, image, false, nullptr, true);
}

void ClientListHost::loadSeries(StudyInfo& study) {
    // The current series is one of the study's, about to go.
    if (m_document.getCurrentStudy() == &study && m_document.getCurrentSeries() != nullptr) {
        m_document.selectSeries(nullptr);
    }
    // The deselection above has to come before this, or the document would keep a pointer to a
    // series that is being removed.
    study.clearChildren(false);
    m_document.loadSeries(&study);
}

bool ClientListHost::editProtocol(StudyInfo& study, SeriesInfo& series) {
    if (m_studyDialogs == nullptr) {
        return false;
    }
    // The parent is asked for at each call rather than stored, because the window may be made
    // after the host; null means no parent.
    return m_studyDialogs->editProtocol(m_dialogParent ? m_dialogParent() : nullptr, study, series);
}

// ---- the application -----------------------------------------------------------------------

IniFile& ClientListHost::userIni() {
    return orEmpty(m_app.getUserIni());
}

IniFile& ClientListHost::commonIni() {
    return orEmpty(m_app.getIniFile(kCommonSettings));
}

IniFile& ClientListHost::previousValueIni() {
    return orEmpty(m_app.getIniFile(kPreviousValues));
}

IniFile& ClientListHost::localIni() {
    return orEmpty(m_app.getIniFile(kLocalSettings));
}

const CTagDic* ClientListHost::tagDictionary() {
    return m_app.getTagDic();
}

CBitmapEx* ClientListHost::sopClassBitmap(const std::string& sopClassUid) {
    return m_app.getSopClassBitmap(sopClassUid);
}

LogWriter* ClientListHost::logger() {
    return m_app.getLogger();
}

bool ClientListHost::hasOwnAeTitle() const {
    return m_ownAeTitle;
}

bool ClientListHost::maySaveLists() const {
    // Saving is refused in one case only: a user is logged in and has the forbidding bit. The
    // right is not even queried when nobody is logged in.
    return !(m_app.isLoggedIn() && m_app.hasRight(kNoSaveRight));
}

// ---- the main window -----------------------------------------------------------------------

void ClientListHost::postMainCommand(int command) {
    // Posting returns without waiting for the command to be handled, so a caller must not count on
    // its effects yet.
    platform::ipc::postMessage(m_frame.handle(), platform::ipc::WM_COMMAND,
                               static_cast<std::uint64_t>(command), 0);
}

void ClientListHost::postMainMessage(unsigned message) {
    platform::ipc::postMessage(m_frame.handle(), message, 0, 0);
}

void ClientListHost::bringMainWindowToFront() {
    // A client run for the viewer keeps its window in the background.
    if (m_app.isRunHidden()) {
        return;
    }
    setForegroundWindow(m_frame.handle());
    if (m_activate) {
        m_activate();
    }
}

bool ClientListHost::hasMainWindow() const {
    return m_frame.handle() != 0;
}

void ClientListHost::setStatusText(int pane, const std::string& text) {
    if (m_statusSink) {
        // An empty text is passed on as a single space. Without a sink the text is dropped.
        m_statusSink(pane, text.empty() ? std::string(" ") : text);
    }
}

platform::ipc::WindowHandle ClientListHost::mainWindow() const {
    return m_frame.handle();
}

bool ClientListHost::isHiddenCommand(unsigned command) const {
    return m_app.isHiddenCommand(command, nullptr);
}

bool ClientListHost::hasFurtherSources() const {
    // One source of the four kinds is enough, and the tests stop at the first one found.
    return !m_app.getSubServers().empty() || m_app.getLocalDb() != nullptr || m_app.hasDicomServer() ||
           m_app.hasQidoServer();
}

// ---- menus ---------------------------------------------------------------------------------

std::shared_ptr<platform::desktop::Menu> ClientListHost::loadPopupMenu(int resourceId, int popup) {
    return clientmenus::loadPopup(resourceId, popup);
}

void ClientListHost::appendToolMenu(platform::desktop::Menu& menu, unsigned firstId, int count) {
    const ToolInfoList* tools = m_app.getFindTools();
    if (tools == nullptr || tools->size() == 0) {
        return;
    }
    std::vector<unsigned> ids;
    for (int i = 0; i < count; ++i) {
        // Consecutive ids, one per possible tool: firstId 100 with count 3 gives 100, 101 and 102.
        ids.push_back(firstId + static_cast<unsigned>(i));
    }
    auto programs = std::make_shared<platform::desktop::Menu>();
    // The tools go into a menu of their own first, so that the separator is added to the caller's
    // menu only when at least one tool follows it.
    const int added = tools->createMenu(programs, ids.data(), count, false);
    if (added <= 0) {
        return;
    }
    menu.appendSeparator();
    for (std::size_t i = 0; i < programs->count(); ++i) {
        const platform::desktop::MenuItem& item = programs->at(i);
        menu.appendCommand(item.id, item.text, item.state);
    }
}

void ClientListHost::removeHiddenCommands(platform::desktop::Menu& menu) {
    m_app.removeOptionMenu(&menu, nullptr);
}

void ClientListHost::trackPopupMenu(const platform::desktop::Menu& menu, const QPoint& screenPosition) {
    // The popup gets its own copy of the menu, since the caller's is const and updating rewrites
    // the items' states and texts.
    platform::ui::QtMenu popup(std::make_shared<platform::desktop::Menu>(menu));
    popup.setInitHandler([this](platform::ui::QtMenu& shown) { updateMenu(shown.model()); });
    if (CCoolMenu* icons = m_app.getIconMenu()) {
        icons->attach(&popup);
    }
    // The chosen command goes to the main window, which routes it to the panes.
    popup.setCommandHandler([this](unsigned command) { postMainCommand(static_cast<int>(command)); });
    popup.exec(screenPosition);
}

bool ClientListHost::updateCommand(unsigned commandId, platform::desktop::MenuItem& item) {
    const MainFrame::CommandState state = m_frame.updateCommand(commandId);
    // Both bits are cleared first, so an earlier state cannot linger, and other state bits are
    // kept. An item that was grayed and is now enabled and checked ends up with the checked bit
    // alone.
    item.state &= ~(platform::desktop::MFS_GRAYED | platform::desktop::MFS_CHECKED);
    if (!state.enabled) {
        item.state |= platform::desktop::MFS_GRAYED;
    }
    if (state.checked) {
        item.state |= platform::desktop::MFS_CHECKED;
    }
    // An empty text means the frame has no wording of its own for the command, so the item keeps
    // the one it has.
    if (!state.text.empty()) {
        item.text = state.text;
    }
    return true;
}

void ClientListHost::updateMenu(platform::desktop::Menu& menu) {
    for (std::size_t i = 0; i < menu.count(); ++i) {
        platform::desktop::MenuItem& item = menu.at(i);
        if (item.submenu) {
            // An item that opens a submenu is not updated itself; only the entries below it are,
            // to any depth. Separators are passed over, as they carry no command.
            updateMenu(*item.submenu);
        } else if (!item.isSeparator()) {
            updateCommand(item.id, item);
        }
    }
}
