#pragma once

#include <string>

#include "core/i18n/CCharset.h"
#include "core/i18n/CReplacement.h"
#include "core/i18n/Locale.h"

class IniFile;
class LogWriter;

// The process-wide state of the character-set conversions. The application shell sets it
// once at start-up (`i18n::setupCharsets`); afterwards every thread only reads it.
namespace i18n {

/// The replacement rules for unknown Specific Character Set terms.
extern CReplacement replacement;
/// The terms the program's text in memory is taken to hold (setting INTERNAL_CHARSET).
extern CCharset internalCharset;
/// The key whose rules apply besides "*" (setting REPL_KEY).
extern std::string replacementKey;
/// The internal locale (see `_ExManager`).
extern _ExManager internalLocale;
/// Set when the interface language is not Japanese: every DICOM value then goes through a
/// converter.
extern bool overseas;
/// Where conversion faults are reported; null reports nothing.
extern LogWriter* logWriter;

/// The settings of section "I18N" of the common settings.
struct CharsetSettings {
    std::string internalCharset = "ISO 2020 IR 87\\ISO 2020 IR 13\\ISO 2020 IR 166\\ISO_IR 166";
    std::string replacementSection = "repl";
    std::string replacementKey = "AE1";
};

/// Reads section "I18N" of the common settings ("INTERNAL_CHARSET", "REPL_SECTION",
/// "REPL_KEY"), each with its default.
CharsetSettings readCharsetSettings(const IniFile& common);

/// The name of the rules file in the program folder.
inline constexpr const char* kRulesFileName = "i18n.ini";

/// Sets up the conversions for the interface language (index 0 to 4 as `util::getLanguage`
/// gives it): the internal locale, the replacement rules from the rules file, the internal
/// character set and the overseas flag. Logs what it chose; the log writer also receives the
/// conversion faults from then on.
void setupCharsets(int languageIndex, const CharsetSettings& settings, const std::string& rulesPath,
                   LogWriter* log);

} // namespace i18n
