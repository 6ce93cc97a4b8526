#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "dialogs/ConfigPage.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogContext.h"
#include "platform/gfx/Color.h"

namespace dialogs {

/// The study search window's user settings (dialog 192): a column of tabs over five pages that
/// each edit a group of the user's settings in the store in memory. OK saves the opened pages
/// in list order and ends with IDOK when an opened page was changed, else it ends as Cancel;
/// the main window then saves the store and re-applies it. The dialog writes no file.
class ConfigDlg : public Dialog {
public:
    static constexpr int kTemplate = 192;
    static constexpr int kConditionTab = 1047;
    static constexpr int kListTab = 1043;
    static constexpr int kColorTab = 1044;
    static constexpr int kRequestTab = 1045;
    static constexpr int kCommentTab = 1046;
    static constexpr int kTabEdge = 1111;
    static constexpr int kPageArea = 1098;
    static constexpr platform::gfx::ColorRef kLightGrey = 0xE2E2E2;
    static constexpr platform::gfx::ColorRef kBandColor = platform::gfx::makeRgb(148, 145, 140);

    explicit ConfigDlg(const DialogContext& context);
    ~ConfigDlg() override;

    static const DialogTemplate& resource();
    const DialogContext& context() const { return m_context; }

    /// The pages in list order (validation and saving order); empty before initialisation.
    const std::vector<std::unique_ptr<ConfigPage>>& pages() const { return m_pages; }
    /// The page of a tab; null when there is none.
    ConfigPage* page(int tabId) const;
    /// Shows the page of the tab and hides the others.
    void selectPage(int tabId);
    /// The dark band behind the tabs, in client pixels.
    const platform::gfx::RECT& band() const { return m_band; }
    /// Whether OK raised the application's viewer-restart flag.
    bool raisedViewerRestart() const { return m_raisedRestart; }

    /// Runs an editor a page opens (the modality, colour condition and column editors) and
    /// gives its result: modally over the page's window, or Cancel without one. Tests drive
    /// the editors here.
    std::function<int(Dialog& editor, Dialog& page)> runEditor;

protected:
    bool onInitDialog() override;
    void onOK() override;
    void onCancel() override;
    void onCommand(int id) override;
    bool onPaint(platform::gfx::Dc& dc) override;

private:
    void placeTabs();

    const DialogContext& m_context;
    platform::gfx::RECT m_band;
    std::vector<std::unique_ptr<ConfigPage>> m_pages;
    bool m_raisedRestart = false;
};

} // namespace dialogs
