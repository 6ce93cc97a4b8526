#pragma once

// The options the program reads from its settings once at start-up. Each reader hands what it
// read to the setter of the utility that uses it, so the utilities in the rooms below never
// read settings files themselves.

#include <string>
#include <vector>

class IniFile;

namespace util {

/// Reads the site's display choices from section "HOSPITAL_RULE" of the common settings and
/// stores them: "DATEFORMAT" (default "normal"), "AMPM" (default false) and "AGE:YEAR",
/// "AGE:MONTH", "AGE:WEEK", "AGE:DAY" (defaults true, true, false, true). The shell calls it
/// once at start-up, before any conversion runs.
void loadDateSettings(const IniFile& settings);

/// Sets the process-wide blank-sorting flag from [OPTION] "BLANKSORTING" (read as a boolean,
/// default false). Start-up calls it once.
void loadBlankSortingOption(const IniFile& settings);

/// The language code to run in (never empty): the local settings, then the common settings
/// ([MULTI LANGUAGE] "LOCALE" where "USE" is not false), then the last accepted "LOCALE" item
/// of a "/V" argument, else "ja". "auto" becomes the system language of the code page, or,
/// without one, that of the user's locale name (util::getLocaleLanguage) when one is given.
std::string chooseLanguage(const std::vector<std::string>& args, const IniFile* local, const IniFile* common,
                           const unsigned* codePage, const std::string& localeName = {});

} // namespace util

/// Sets whether bringing a window to the front lifts the foreground lock from [MONITOR]
/// "CHANGE_LOCKTIMEOUT" (default true). Until called, it does not.
void loadForegroundLockSetting(const IniFile& settings);
