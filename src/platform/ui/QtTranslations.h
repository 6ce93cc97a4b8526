#pragma once

#include <string>

namespace platform::ui {

/// Qt's own texts (its file dialog, the context menus of its edit fields) in the interface's
/// language: Qt's translation of that language ("qtbase_<code>") from Qt's translations folder.
/// English, or a language Qt has no translation of, leaves Qt's English. Needs a running
/// QCoreApplication; false when none runs or no translation was loaded.
bool setQtLanguage(const std::string& code);

} // namespace platform::ui
