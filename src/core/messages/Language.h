#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class LanguageResource;
class LogWriter;

/// True when the code is one of the accepted language codes "ja", "en", "id", "mm", "th",
/// "auto" and "default" (exact, case-sensitive); false for any other code, the empty one too.
bool getAvailableLang(const std::string& code);

namespace util {

/// The program's own language resources; the companions of other programs are checked with it.
inline constexpr const char* kClientResourceName = "KyClientConfig";

/// The items of a viewer option argument ("/Vname|value,name|value") as name and value; none
/// for any other argument. "LOCALE" names the language.
std::vector<std::pair<std::string, std::string>> viewerOptionItems(const std::string& argument);
inline constexpr const char* kLocaleOptionItem = "LOCALE";

/// Makes a command-line text carry "LOCALE|" and the code: replaces the value of a "/V"
/// argument's LOCALE item, else adds the item to the first "/V" argument, else appends
/// " /VLOCALE|" and the code.
void setLocaleOption(std::string& commandLine, const std::string& code);

/// The interface language of the system whose ANSI code page is given: "ja" for 932, "en" for
/// 1252, empty for any other code page and for no code page.
std::string getSystemLanguage(const unsigned* codePage);

/// The interface language of a system that tells it by a POSIX locale name ("ja_JP.UTF-8",
/// "th_TH", "C") rather than a code page: "ja", "id", "th" and "mm" (Burmese, "my") for the
/// languages the program has texts of, "en" for English, the C locale, no name and every
/// other language.
std::string getLocaleLanguage(const std::string& localeName);

/// Makes a language current: sets the language index ("ja" 0, "en" 1, "id" 2, "mm" 3, "th" 4,
/// any other code 0), makes its message table current and has every module that keeps message
/// texts in static strings read them again.
void setLanguage(const std::string& code);

/// The current language index, 0 to 4.
int getLanguage();

/// The code of the current language index, or empty for an index outside 0 to 4.
std::string getLanguageCode();

/// The label of a small number: the digit of the current language for 1 to 9 (full-width in
/// Japanese), the decimal number for 10 to 99, a mark for anything else.
std::string getNumberLabel(int n);

/// Where the resources of a configuration name live for a language code: the shipped file
/// "lang/<code>/<name>.res" beside the program, in its installed prefix or in the program
/// folder (util::shippedFile; a first miss is said in the log when one is given).
std::string getResourcePath(const std::string& name, const std::string& code, LogWriter* log = nullptr);

/// Loads the resources of a configuration name for a language code, or null. For the
/// program's own resources the companions chosen by the two flags must load first. Every step
/// and failure is logged at DEBUG level when a log writer is given.
std::unique_ptr<LanguageResource> getResource(const std::string& name, const std::string& code,
                                              LogWriter* log, int firstFlag, int secondFlag);

} // namespace util
