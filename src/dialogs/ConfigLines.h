#pragma once

#include <string>

class IniFile;

namespace dialogs {

/// The multi-line settings of the pages (comment choices, reading request choices): one value
/// whose lines are joined by "<BR>".

/// The edit text of a stored value: every non-empty line followed by CR LF, empty ones dropped.
std::string editTextOfLines(const std::string& stored);
/// The stored value of an edit text: carriage returns removed, each line feed a "<BR>".
std::string linesOfEditText(const std::string& text);

} // namespace dialogs
