#pragma once

#include <string>

class QDialogButtonBox;

/// The caption of a standard button by the answer it gives (platform::kIdOk, kIdCancel,
/// kIdAbort, kIdRetry, kIdIgnore, kIdYes, kIdNo), from the message tables in the interface
/// language, "&" before the mnemonic; empty for another number.
std::string standardButtonCaption(int answer);

/// Names every standard button of the box (OK, Cancel, Yes, No, Abort, Retry, Ignore, Close)
/// from the message tables in the interface language, as the message boxes name theirs: Qt's
/// own captions are English whatever the interface language is.
void labelStandardButtons(QDialogButtonBox& box);
