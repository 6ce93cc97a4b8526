#pragma once

#include <string>

namespace util {

/// The text of a message id in the current table; empty for an id out of range, a language
/// index of 5 or more, or a missing entry.
std::string getMessage(unsigned int id);

/// A window text written in Japanese (a dialog template's caption, a menu or button label) in
/// the current table: the text of the lowest id whose Japanese text it is, or the text itself
/// when no message has it. The window layer passes every caption it shows through this.
std::string localText(const std::string& japanese);

/// Makes the table of a language code current ("ja", "en", "id", "mm", "th"; any other code
/// gives the Japanese table). Leaves the language index alone.
void loadMessageTable(const char* code);

namespace detail {
/// The current language index as the message lookup sees it. Only the language switch
/// (`util::setLanguage`, core/Language.h) sets it; tests use it to reach an index the switch
/// never sets.
int& currentLanguageIndex();
} // namespace detail

} // namespace util
