/*
 * Ties each dialog button to its answer number and caption message in one table that both
 * functions read. One searches it by answer, the other walks it and labels the buttons the box
 * has, so a button gets the same caption either way.
 */
#include "controls/StandardButtons.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "platform/base/MessageBox.h"

namespace {

/// Each standard button: the answer it gives (0 for none) and its caption's message.
struct StandardButton {
    QDialogButtonBox::StandardButton button;
    int answer;
    unsigned message;
};

constexpr StandardButton kStandardButtons[] = {
    {QDialogButtonBox::Ok, platform::kIdOk, msg::kOkButton},
    {QDialogButtonBox::Cancel, platform::kIdCancel, msg::kCancel},
    {QDialogButtonBox::Abort, platform::kIdAbort, msg::kAbort},
    {QDialogButtonBox::Retry, platform::kIdRetry, msg::kRetry},
    {QDialogButtonBox::Ignore, platform::kIdIgnore, msg::kIgnore},
    {QDialogButtonBox::Yes, platform::kIdYes, msg::kYes3339},
    {QDialogButtonBox::No, platform::kIdNo, msg::kNo3334},
    {QDialogButtonBox::Close, 0, msg::kClose},
};

} // namespace

std::string standardButtonCaption(int answer) {
    for (const StandardButton& standard : kStandardButtons) {
        // Close carries 0 because it gives no answer; the first test makes a request for 0 return
        // an empty string instead of its caption.
        if (standard.answer != 0 && standard.answer == answer)
            return util::getMessage(standard.message);
    }
    return {};
}

void labelStandardButtons(QDialogButtonBox& box) {
    for (const StandardButton& standard : kStandardButtons) {
        // button() gives null for a standard button that the box does not contain.
        if (QPushButton* button = box.button(standard.button))
            button->setText(QString::fromStdString(util::getMessage(standard.message)));
    }
}
