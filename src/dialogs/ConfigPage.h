#pragma once

#include <QPointer>

#include "dialogs/Dialog.h"

class IniFile;

namespace dialogs {

class ConfigDlg;
class DialogWidget;

/// The base of the settings dialog's pages: a child dialog over an area of the settings
/// dialog, created and filled from the user settings the first time its tab is chosen. It
/// keeps the contract every page follows: load fills the controls and leaves the page loaded
/// and unchanged; a handler that changes a setting calls setModified (true); validate takes
/// the controls in; save writes the page into the store and leaves it unchanged. Enter and
/// Escape in a page act on the whole settings dialog.
class ConfigPage : public Dialog {
public:
    ConfigPage(DialogTemplate dialogTemplate, ConfigDlg& host, int tabId);
    ~ConfigPage() override;

    int templateId() const { return dialogTemplate().id; }
    int tabId() const { return m_tabId; }
    bool isLoaded() const { return m_loaded; }
    bool isModified() const { return m_modified; }
    /// The page asks that the viewer program start again before it next shows images.
    bool needsViewerRestart() const { return m_viewerRestart; }
    /// The page window exists (the page was shown once).
    bool hasWindow() const { return m_hasWindow; }
    bool isShown() const { return m_shown; }
    /// Where the host placed the page, in the host's client pixels.
    const platform::gfx::RECT& area() const { return m_area; }

    /// Hides the page, or shows it, creating and loading it the first time; false when it
    /// could not be created or loaded (it then stays hidden).
    virtual bool showPage(bool visible, const platform::gfx::RECT& area);
    /// Destroys the page window.
    virtual void closePage();
    /// Fills the page from the store; the base marks it loaded, unchanged, no restart asked.
    virtual bool load(IniFile* store);
    /// Takes the controls in (the window's, when the page has one); false keeps the settings
    /// dialog open.
    virtual bool validate();
    /// Writes the page into the store; the base marks it unchanged. False keeps the settings
    /// dialog open (after the page showed its own message).
    virtual bool save(IniFile* store);
    /// Cancels the settings dialog.
    virtual void cancelHost();
    void setModified(bool modified) { m_modified = modified; }

protected:
    ConfigDlg& host() { return m_host; }
    const ConfigDlg& host() const { return m_host; }
    /// Asks for a viewer restart when the settings dialog saves this page.
    void setViewerRestart() { m_viewerRestart = true; }
    /// Enter and Escape act on the settings dialog.
    void onOK() override;
    void onCancel() override;
    /// The pages' light grey.
    bool onPaint(platform::gfx::Dc& dc) override;

private:
    /// Runs a command of the settings dialog, through its window when it has one.
    void forwardToHost(int id);

    ConfigDlg& m_host;
    int m_tabId;
    bool m_loaded = false;
    bool m_modified = false;
    bool m_viewerRestart = false;
    bool m_hasWindow = false;
    bool m_shown = false;
    platform::gfx::RECT m_area;
    QPointer<DialogWidget> m_widget;
};

} // namespace dialogs
