#pragma once

#include <optional>
#include <string>

#include "platform/desktop/ShellNotify.h"

/// The desktop's icon for the DefaultIcon value ("path,index") of one of the client's file
/// types: the picture of that icon index of this program (1 presentation state, 3 study list,
/// 4 stack state, 5 and 6 their anonymised forms). Another program's icon, another index or a
/// value without an index has none.
std::optional<platform::shell::DesktopIcon> clientFileIcon(const std::string& defaultIcon);

/// The client's associations as the desktop sees them, with the client's icons.
bool exportClientAssociations();
