/*
 * Hands start-up settings to the utilities that use them and picks the language code to run in.
 * The load functions keep nothing: each value, or its default, goes straight to a setter.
 * chooseLanguage asks its sources in turn, and between it and its helpers an empty string means
 * "no answer", so a source that is switched off or names a code that is not accepted falls through
 * to the next.
 */
#include "core/startup/StartupOptions.h"

#include "core/desktop/WindowUtil.h"
#include "core/messages/Language.h"
#include "core/settings/IniFile.h"
#include "core/text/BlankSorting.h"
#include "core/text/DateUtil.h"

namespace {

constexpr const char* kLanguageSection = "MULTI LANGUAGE";

/// What the system's language is: that of its code page, else that of the user's locale.
struct SystemLanguage {
    // Null when no code page was given. Both members only refer to the caller's data, so the
    // object must not outlive it.
    const unsigned* codePage;
    const std::string& localeName;

    std::string code() const {
        // The locale name counts only without a code page; with neither, getSystemLanguage
        // receives the null pointer.
        return codePage == nullptr && !localeName.empty() ? util::getLocaleLanguage(localeName)
                                                          : util::getSystemLanguage(codePage);
    }
};

// The accepted language code a settings file names, or empty.
std::string languageOfSettings(const IniFile& settings, const SystemLanguage& system) {
    // Switches off this settings file only; the caller still asks the next source.
    if (!settings.getBool(kLanguageSection, "USE", true)) {
        return {};
    }
    std::string code = settings.getString(kLanguageSection, util::kLocaleOptionItem, "");
    if (code == "auto") {
        // Resolved before the check below, so a system language that is not accepted also counts
        // as no answer.
        code = system.code();
    }
    return getAvailableLang(code) ? code : std::string();
}

// The last accepted "LOCALE" item of the viewer option arguments, or empty.
std::string languageOfArguments(const std::vector<std::string>& args) {
    std::string code;
    for (const std::string& argument : args) {
        for (const auto& [name, value] : util::viewerOptionItems(argument)) {
            // A refused value leaves the earlier choice alone: an accepted code followed by a
            // refused one still gives the first.
            if (name == util::kLocaleOptionItem && getAvailableLang(value)) {
                code = value;
            }
        }
    }
    return code;
}

} // namespace

namespace util {

void loadDateSettings(const IniFile& settings) {
    static const std::string kSection = "HOSPITAL_RULE";
    setDateFormat(dateFormatFromSetting(settings.getString(kSection, "DATEFORMAT", "normal")));
    setAmPm(settings.getBool(kSection, "AMPM", false));
    setAgeUnits(settings.getBool(kSection, "AGE:YEAR", true), settings.getBool(kSection, "AGE:MONTH", true),
                settings.getBool(kSection, "AGE:WEEK", false), settings.getBool(kSection, "AGE:DAY", true));
}

void loadBlankSortingOption(const IniFile& settings) {
    setBlankSorting(settings.getBool("OPTION", "BLANKSORTING", false));
}

std::string chooseLanguage(const std::vector<std::string>& args, const IniFile* local, const IniFile* common,
                           const unsigned* codePage, const std::string& localeName) {
    // Nothing is looked up here; the system language is determined only when a source says "auto".
    const SystemLanguage system{codePage, localeName};
    std::string code;
    if (local != nullptr) {
        code = languageOfSettings(*local, system);
    }
    if (code.empty() && common != nullptr) {
        code = languageOfSettings(*common, system);
    }
    if (code.empty()) {
        code = languageOfArguments(args);
        // An "auto" gets here only if getAvailableLang accepted the word itself. Should the
        // system's code be empty, the default below still applies.
        if (code == "auto") {
            code = system.code();
        }
    }
    return code.empty() ? "ja" : code;
}

} // namespace util

void loadForegroundLockSetting(const IniFile& settings) {
    setForegroundLockSetting(settings.getBool("MONITOR", "CHANGE_LOCKTIMEOUT", true));
}
