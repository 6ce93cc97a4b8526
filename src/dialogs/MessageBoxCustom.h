#pragma once

#include <functional>
#include <string>

#include "dialogs/Dialog.h"
#include "dialogs/DialogContext.h"
#include "dialogs/MessageBoxLayout.h"

class QDialog;
class QWidget;

namespace dialogs {

/// The program's own message box (dialog 232): it answers like the system's, with the id of
/// the button that closed it, but sizes itself to its text and centres on a screen area of the
/// caller's choosing (the parent window when the area is all zero).
class MessageBoxCustom : public Dialog {
public:
    static constexpr int kTemplate = 232;
    static constexpr int kIcon = 2340;
    static constexpr int kText = 2003;

    MessageBoxCustom(std::string text, unsigned style, std::string caption, const platform::gfx::RECT& area,
                     std::string appTitle);

    /// Shows the box modally over the owner (the main window when none) and returns the button
    /// that closed it; 2 without any window to own it, nothing shown. The text goes to the log.
    static int show(const DialogContext& context, QWidget* owner, const platform::gfx::RECT& area,
                    const std::string& text, unsigned style, const std::string& caption = {});
    /// The same, run by the runner (which gets the box ready to show over the owner).
    static int show(const DialogContext& context, QWidget* owner, const platform::gfx::RECT& area,
                    const std::string& text, unsigned style, const std::string& caption,
                    const std::function<int(Dialog& box, QWidget* owner)>& runner);
    /// The same with message ids for the text and caption (caption 0: the application title).
    static int show(const DialogContext& context, QWidget* owner, const platform::gfx::RECT& area,
                    unsigned textId, unsigned style, unsigned captionId = 0);

    static const DialogTemplate& resource();

    const std::string text;
    const unsigned style;
    const platform::gfx::RECT area;
    /// The owner's window rectangle, the centre for an all-zero area.
    platform::gfx::RECT parentRect;
    /// The layout the box took at initialisation.
    MessageBoxLayout layout;

protected:
    bool onInitDialog() override;
    void onCommand(int id) override;

private:
    std::string m_appTitle;
};

/// Ends a modal dialog for an outside request: as OK when there is a login record, else as
/// Cancel.
void endDialogOnRequest(QDialog& dialog, bool hasLoginRecord);

} // namespace dialogs
