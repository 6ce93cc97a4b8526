#pragma once

#include <string>

#include "platform/gfx/WinTypes.h"

struct ConditionDate;
class SearchDocument;
class SearchPreset;

/// The dialogs the main window opens. The dialogs library, which links above the main window,
/// implements it (dialogs::ClientDialogs) and the start-up installs it.
class MainDialogs {
public:
    /// Which sources the searches ask.
    struct SearchSourceChoice {
        bool local = false;
        bool server = false;
        std::string history; ///< further image servers' names, ","-joined
        std::string dicom;   ///< DICOM peers' names
        std::string qido;    ///< DICOMweb servers' labels
    };

    virtual ~MainDialogs() = default;
    /// The detailed search over the search controller; true when it searched.
    virtual bool detailSearch(SearchDocument& view) = 0;
    /// The search destinations, dropped down at the screen point; true with the new choice.
    virtual bool chooseSearchSources(int x, int y, SearchSourceChoice& choice) = 0;
    /// The automatic re-search switch and interval; true when OK took them.
    virtual bool autoReSearch(bool& enabled, int& minutes) = 0;
    /// The export choices; true with the folder, the target (0 all, 1 selected) and the content
    /// (0 images and judgement results, 1 results only).
    virtual bool exportChoices(std::string& folder, int& target, int& content) = 0;
    /// The file associations.
    virtual void fileTypes() = 0;
    /// The user settings; true when OK saved changed pages into the user store, with
    /// viewerRestart set when a saved page asked that the viewer start again.
    virtual bool userSettings(bool& viewerRestart) = 0;
    /// The user management; userEdit: the image server's USEREDIT option (users may be made,
    /// deleted and given passwords). True after OK.
    virtual bool manageUsers(bool userEdit) = 0;
    /// The logged-in user's new password, saved on the image server; true when it was saved.
    virtual bool changePassword() = 0;
    /// The operation log viewer.
    virtual void showOperationLog() = 0;
    /// The own message box centred on the screen area; the button that closed it, 2 without a
    /// main window.
    virtual int messageBox(const std::string& text, unsigned style, const platform::gfx::RECT& area) = 0;
    /// Ends the modal dialog open over the main window as an outside request does; false when
    /// none is open.
    virtual bool endOpenDialog() { return false; }
    /// The calendar over the two dates, its corner at the screen point; the dates as the
    /// dialog left them.
    virtual void calendar(ConditionDate& from, ConditionDate& to, int x, int y) {
        (void)from;
        (void)to;
        (void)x;
        (void)y;
    }
    /// The search condition dialog over the preset; true when OK took the conditions.
    virtual bool searchConditions(SearchPreset& preset) {
        (void)preset;
        return false;
    }
    /// The preset editor over the user settings; true after OK.
    virtual bool editPresets() { return false; }
};
