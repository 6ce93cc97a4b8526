/*
 * Shows a message box that takes its size and place from its own text, icon and buttons. The show
 * overloads all end in one, which builds the box, gives it the owner's rectangle and hands it to a
 * runner whose result is the caller's answer. While the box opens, onInitDialog collects the
 * measures, has layoutMessageBox compute the layout and copies the result into the control states.
 * The buttons start hidden, so just those the layout lists appear.
 */
#include "dialogs/MessageBoxCustom.h"

#include <QDialog>
#include <QWidget>
#include <memory>
#include <tuple>

#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "dialogs/DialogWidget.h"
#include "platform/base/MessageBox.h"

namespace dialogs {

namespace {

/// Every button starts hidden and disabled; initialisation shows those of the style.
constexpr int kButtonWidth = 44;
constexpr int kButtonHeight = 17;
// The order matters: resource() pairs these ids with its captions by index, and index 0 becomes
// the template's default button.
const int kButtons[] = {platform::kIdOk,     platform::kIdYes, platform::kIdAbort, platform::kIdRetry,
                        platform::kIdIgnore, platform::kIdNo,  platform::kIdCancel};

// QRect::right() and bottom() name the last pixel inside, while this RECT ends one past it: a
// width of 100 starting at 0 has right() 99 and becomes 100.
platform::gfx::RECT rectOf(const QRect& rect) {
    return {rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
}

/// The text as the static control shows it: CR LF and LF both break a line.
std::string lineBreaks(const std::string& text) {
    std::string out;
    // Only a CR directly before an LF is dropped; a lone CR stays in the text.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

} // namespace

const DialogTemplate& MessageBoxCustom::resource() {
    static const DialogTemplate dialog = [] {
        DialogTemplate made{kTemplate, "xxx", 150, 100, false, {}};
        const char* captions[] = {"OK",       "はい(&Y)",   "中止(&A)", "再試行(&R)",
                                  "無視(&I)", "いいえ(&N)", "ｷｬﾝｾﾙ"};
        // The buttons all sit at 0,0 because onInitDialog places the ones it shows.
        for (std::size_t i = 0; i < std::size(kButtons); ++i)
            made.controls.push_back({kButtons[i], i == 0 ? ControlKind::DefaultButton : ControlKind::Button,
                                     captions[i], 0, 0, kButtonWidth, kButtonHeight});
        made.controls.push_back({kIcon, ControlKind::Icon, "", 7, 7, 21, 20});
        made.controls.push_back({kText, ControlKind::Label, "xxx\nxxx", 36, 7, 100, 16});
        return made;
    }();
    return dialog;
}

MessageBoxCustom::MessageBoxCustom(std::string text, unsigned style, std::string caption,
                                   const platform::gfx::RECT& area, std::string appTitle)
    : Dialog(resource()), text(std::move(text)), style(style), area(area), m_appTitle(std::move(appTitle)) {
    this->caption = std::move(caption);
    for (int id : kButtons) {
        controls.show(id, false);
        controls.enable(id, false);
    }
    controls.show(kIcon, false);
}

bool MessageBoxCustom::onInitDialog() {
    if (caption.empty())
        caption = m_appTitle;
    // The same converted string is measured here and set on the control below, so the text
    // rectangle fits what is displayed.
    const std::string shown = lineBreaks(text);
    MessageBoxMeasures measures;
    std::tie(measures.textWidth, measures.textHeight) = measureText(shown);
    if (controls.exists(kIcon)) {
        const platform::gfx::RECT icon = controls.rect(kIcon);
        measures.iconSize = std::make_pair(icon.right - icon.left, icon.bottom - icon.top);
    }
    for (int id : kButtons) {
        if (controls.exists(id)) {
            const platform::gfx::RECT button = controls.rect(id);
            measures.buttonSizes[id] = {button.right - button.left, button.bottom - button.top};
        }
    }
    // What the window has beyond its client area; the layout adds it back to get the window
    // rectangle.
    measures.frameWidth = (windowRect.right - windowRect.left) - clientWidth;
    measures.frameHeight = (windowRect.bottom - windowRect.top) - clientHeight;
    layout = layoutMessageBox(measures, style, area, parentRect);

    // The layout names an icon only when iconSize was measured, which needs the control to exist,
    // so find has a control to return here.
    if (layout.icon != StandardIcon::None) {
        ControlState* icon = controls.find(kIcon);
        icon->icon = static_cast<int>(layout.icon);
        icon->rect = layout.iconRect;
        icon->visible = true;
    }
    controls.setText(kText, shown);
    controls.setRect(kText, layout.textRect);
    for (int id : layout.buttons) {
        controls.setRect(id, layout.buttonRects.at(id));
        controls.show(id, true);
        controls.enable(id, true);
    }
    clientSize = std::make_pair(layout.clientWidth, layout.clientHeight);
    placement = layout.window;
    controls.focus = layout.focus;
    if (layout.defaultButton != 0) {
        controls.defaultButton = layout.defaultButton;
        return false;
    }
    // With no default from the style, the first button shown takes the role, the same one the
    // layout chose for the focus.
    controls.defaultButton = layout.buttons.empty() ? 0 : layout.buttons.front();
    return true;
}

// Abort, Retry, Ignore, Yes and No have the consecutive Windows ids 3 to 7, so one range test
// covers them; OK and Cancel (1 and 2) fall outside it and are not handled here.
void MessageBoxCustom::onCommand(int id) {
    if (id >= platform::kIdAbort && id <= platform::kIdNo)
        endDialog(id);
}

int MessageBoxCustom::show(const DialogContext& context, QWidget* owner, const platform::gfx::RECT& area,
                           const std::string& text, unsigned style, const std::string& caption) {
    return show(context, owner, area, text, style, caption, runModal);
}

int MessageBoxCustom::show(const DialogContext& context, QWidget* owner, const platform::gfx::RECT& area,
                           const std::string& text, unsigned style, const std::string& caption,
                           const std::function<int(Dialog& box, QWidget* owner)>& runner) {
    if (owner == nullptr)
        owner = context.mainWindow;
    // Returns before the log entry, so a text that could not be shown is not logged either.
    if (owner == nullptr)
        return platform::kIdCancel;
    if (context.log != nullptr)
        context.log->write(0, text, "");
    MessageBoxCustom box(text, style, caption, area, context.appTitle);
    // Must be set before the runner starts, since the layout centres on it when area is all zero.
    box.parentRect = rectOf(owner->frameGeometry());
    return runner(box, owner);
}

// Caption id 0 passes an empty caption, which onInitDialog replaces with the application title.
int MessageBoxCustom::show(const DialogContext& context, QWidget* owner, const platform::gfx::RECT& area,
                           unsigned textId, unsigned style, unsigned captionId) {
    return show(context, owner, area, util::getMessage(textId), style,
                captionId != 0 ? util::getMessage(captionId) : std::string());
}

void endDialogOnRequest(QDialog& dialog, bool hasLoginRecord) {
    if (hasLoginRecord)
        dialog.accept();
    else
        dialog.reject();
}

} // namespace dialogs
