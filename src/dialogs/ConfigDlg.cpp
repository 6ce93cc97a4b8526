/*
 * Runs the settings window as one column of tabs over a set of page objects, of which one is
 * visible at a time. Initialisation creates the page objects, but a page opens its window and
 * reads the settings only when selectPage first shows it. Pages and dialog share m_context: pages
 * load from its userIni, and onOK hands them the same store to save into. OK first validates the
 * changed pages and then saves, so a refused value stops the dialog before anything is written.
 */
#include "dialogs/ConfigDlg.h"

#include "appbase/LoginInfo.h"
#include "controls/SharedPictures.h"
#include "core/desktop/CBitmapEx.h"
#include "core/messages/MessageIds.h"
#include "core/settings/IniFile.h"
#include "dialogs/ConfigColorPage.h"
#include "dialogs/ConfigCommentPage.h"
#include "dialogs/ConfigConditionPage.h"
#include "dialogs/ConfigListPage.h"
#include "dialogs/ConfigRequestPage.h"
#include "dialogs/DialogWidget.h"
#include "platform/base/MessageBox.h"

namespace dialogs {

namespace {

constexpr int kBottomEdge = 2000;
// Top to bottom order of the tabs: placeTabs steps down the column in this order, and it matches
// the order in which onInitDialog creates the pages.
constexpr int kTabs[] = {ConfigDlg::kConditionTab, ConfigDlg::kListTab, ConfigDlg::kColorTab,
                         ConfigDlg::kRequestTab, ConfigDlg::kCommentTab};

// Moves the rectangle and keeps its size: {10, 20, 60, 40} moved to (0, 5) gives {0, 5, 50, 25}.
platform::gfx::RECT moved(const platform::gfx::RECT& rect, int left, int top) {
    return {left, top, left + rect.right - rect.left, top + rect.bottom - rect.top};
}

} // namespace

const DialogTemplate& ConfigDlg::resource() {
    static const DialogTemplate dialog{
        kTemplate,
        "検索画面 ユーザー設定",
        339,
        282,
        false,
        {
            {kConditionTab, ControlKind::FaceButton, "検索オプション", 4, 4, 67, 18},
            {kListTab, ControlKind::FaceButton, "検索結果リスト", 4, 23, 67, 18},
            {kColorTab, ControlKind::FaceButton, "リスト表示色", 4, 41, 67, 18},
            {kRequestTab, ControlKind::FaceButton, "読影依頼", 4, 59, 67, 18},
            {kCommentTab, ControlKind::FaceButton, "コメント", 4, 77, 67, 18},
            {kTabEdge, ControlKind::Label, "", 75, 0, 1, 255},
            {kPageArea, ControlKind::Place, "", 77, 0, 262, 252},
            {kBottomEdge, ControlKind::Label, "", 0, 254, 427, 1},
            {1, ControlKind::FaceButton, "OK", 228, 261, 51, 16},
            {2, ControlKind::FaceButton, "キャンセル", 283, 261, 51, 16},
        }};
    return dialog;
}

// Only a reference to the context is kept, so the context must outlive the dialog.
ConfigDlg::ConfigDlg(const DialogContext& context) : Dialog(resource()), m_context(context) {
    runEditor = [](Dialog& editor, Dialog& page) {
        return page.window != nullptr ? runModal(editor, page.window) : platform::kIdCancel;
    };
}

ConfigDlg::~ConfigDlg() {
    // The pages go in list order, each closing its window.
    for (auto& page : m_pages)
        page.reset();
}

ConfigPage* ConfigDlg::page(int tabId) const {
    for (const auto& page : m_pages)
        if (page->tabId() == tabId)
            return page.get();
    return nullptr;
}

bool ConfigDlg::onInitDialog() {
    const platform::gfx::RECT edge = controls.rect(kTabEdge);
    // The band runs from the window's left side to the edge label, over the label's height.
    m_band = {0, edge.top, edge.left, edge.bottom};
    // Clearing first keeps a repeated initialisation from leaving two pages for one tab.
    m_pages.clear();
    m_pages.push_back(std::make_unique<ConfigConditionPage>(*this, kConditionTab));
    m_pages.push_back(std::make_unique<ConfigListPage>(*this, kListTab));
    m_pages.push_back(std::make_unique<ConfigColorPage>(*this, kColorTab));
    m_pages.push_back(std::make_unique<ConfigRequestPage>(*this, kRequestTab));
    m_pages.push_back(std::make_unique<ConfigCommentPage>(*this, kCommentTab));
    placeTabs();
    // This needs the pages created above, since selectPage finds them through page(). It opens the
    // first page only.
    selectPage(kConditionTab);
    const bool siteComments =
        m_context.commonIni != nullptr && m_context.commonIni->getBool("OPTION", "USE_STUDY_COMMENT", false);
    const bool userComments = m_context.login != nullptr && m_context.login->useStudyComment;
    // The comment tab needs both the site's option and the user's own; a missing common store or
    // login counts as no. Only the tab is hidden, while its page object stays in the list.
    if (!siteComments || !userComments)
        controls.show(kCommentTab, false);
    return true;
}

void ConfigDlg::placeTabs() {
    // The tabs stand one face height and 2 pixels apart below the first, in list order, each
    // (and OK and Cancel) as large as one frame of the face.
    const CBitmapEx& face = tabFaceImage();
    const int pitch = tabPitch(face.frameHeight());
    platform::gfx::RECT place = controls.rect(kConditionTab);
    // The running rectangle starts as the first tab's, so the other tabs take over its left side
    // and size and not those of the template.
    for (int tab : kTabs) {
        controls.setRect(tab, moved(place, place.left, place.top));
        place.top += pitch;
        place.bottom += pitch;
    }
    // Without a face image the tabs keep the first tab's size, and OK and Cancel keep the
    // template's.
    if (face.isNull())
        return;
    for (int id : kTabs) {
        const platform::gfx::RECT rect = controls.rect(id);
        controls.setRect(id, {rect.left, rect.top, rect.left + face.width(), rect.top + face.frameHeight()});
    }
    // OK and Cancel take the face's height; the dialog's right edge leaves them their width.
    for (int id : {platform::kIdOk, platform::kIdCancel}) {
        const platform::gfx::RECT rect = controls.rect(id);
        controls.setRect(id, {rect.left, rect.top, rect.right, rect.top + face.frameHeight()});
    }
}

// An id that belongs to no tab unchecks all tabs and hides all pages.
void ConfigDlg::selectPage(int tabId) {
    const platform::gfx::RECT area = controls.rect(kPageArea);
    for (int tab : kTabs) {
        controls.setChecked(tab, tab == tabId);
        if (ConfigPage* shown = page(tab))
            shown->showPage(tab == tabId, area);
    }
}

void ConfigDlg::onCommand(int id) {
    for (const auto& page : m_pages) {
        if (page->tabId() == id) {
            selectPage(id);
            return;
        }
    }
}

// Works in two passes. The first validates only pages that are open and changed; the second saves
// each page that is open or changed. With an untouched condition page and a changed list page,
// only the list page is validated but both are saved. A page that refuses either step leaves the
// dialog open.
void ConfigDlg::onOK() {
    bool validated = false;
    for (const auto& page : m_pages) {
        if (!page->hasWindow() || !page->isModified())
            continue;
        if (!page->validate())
            return;
        validated = true;
    }
    if (!validated) {
        endDialog(platform::kIdCancel);
        return;
    }
    for (const auto& page : m_pages) {
        if (!page->hasWindow() && !page->isModified())
            continue;
        if (!page->save(m_context.userIni))
            return;
        // Asked after the save, which clears a page's modified mark but leaves its restart mark.
        // The flags are only raised here, never lowered.
        if (page->needsViewerRestart()) {
            m_raisedRestart = true;
            if (m_context.viewerRestart != nullptr)
                *m_context.viewerRestart = true;
        }
    }
    endDialog(platform::kIdOk);
}

void ConfigDlg::onCancel() {
    for (const auto& page : m_pages) {
        if (page->isModified()) {
            if (message(msg::kDiscardChanges, platform::kMbYesNo) != platform::kIdYes)
                return;
            // One question covers all changed pages, so the search stops at the first.
            break;
        }
    }
    endDialog(platform::kIdCancel);
}

bool ConfigDlg::onPaint(platform::gfx::Dc& dc) {
    const platform::gfx::Size size = dc.size();
    // Painting order matters: the grey covers the whole client area, so the band and the footer
    // must come after it.
    dc.fillRect({0, 0, size.cx, size.cy}, kLightGrey);
    dc.fillRect({m_band.left, m_band.top, m_band.right, m_band.bottom}, kBandColor);
    const CBitmapEx& footer = footerImage();
    footer.drawStretch(&dc, 0, size.cy - footer.frameHeight(), size.cx, footer.frameHeight(), 0);
    return true;
}

} // namespace dialogs
