#include "core/i18n/CharsetSetup.h"

#include "core/files/LogWriter.h"
#include "core/settings/IniFile.h"

namespace i18n {

// Defined together, in this order: the replacement rules and the internal locale read the
// shared locales (a function-local static), and everything here is torn down in reverse.
CReplacement replacement;
CCharset internalCharset;
std::string replacementKey;
_ExManager internalLocale;
bool overseas = false;
LogWriter* logWriter = nullptr;

namespace {

struct LanguageLocale {
    const char* language;
    const char* runtime;  // the runtime locale the language asks for
    const char* internal; // the internal locale name
    const char* shown;    // how the runtime locale is named once set
};

// Text in memory is UTF-8 whatever the language, so the runtime locale of the C library is
// left alone (it would change how numbers are printed); the names are logged as the
// language asks for them.
LanguageLocale localeOf(int languageIndex) {
    switch (languageIndex) {
    case 0:
        return {"ja", "JPN", "Japanese_Japan.932", "Japanese_Japan.932"};
    case 1:
        return {"en", "USA", "", "English_United States.1252"};
    case 2:
        return {"id", "IND", "", "Indonesian_Indonesia.1252"};
    case 4:
        return {"th", "", "Thai_Thailand.874", "C.UTF-8"};
    default:
        return {languageIndex == 3 ? "mm" : "", "", "", "C.UTF-8"};
    }
}

void logLine(LogWriter* log, const std::string& text) {
    if (log != nullptr) {
        log->write(LOG_MESSAGE, text);
    }
}

} // namespace

CharsetSettings readCharsetSettings(const IniFile& common) {
    const CharsetSettings defaults;
    CharsetSettings settings;
    settings.internalCharset = common.getString("I18N", "INTERNAL_CHARSET", defaults.internalCharset);
    settings.replacementSection = common.getString("I18N", "REPL_SECTION", defaults.replacementSection);
    settings.replacementKey = common.getString("I18N", "REPL_KEY", defaults.replacementKey);
    return settings;
}

void setupCharsets(int languageIndex, const CharsetSettings& settings, const std::string& rulesPath,
                   LogWriter* log) {
    logWriter = log;
    const LanguageLocale locale = localeOf(languageIndex);
    logLine(log, std::string("Language : ") + locale.language + "\nLocale Set : " + locale.shown);
    internalLocale.set(locale.internal);
    const bool loaded = replacement.load(rulesPath, settings.replacementSection, &locales().defaultLocale());
    // An empty setting leaves the internal character set without terms, as it starts out.
    const bool parsed = internalCharset.parse(
                            settings.internalCharset.empty() ? nullptr : settings.internalCharset.c_str()) &&
                        !settings.internalCharset.empty();
    replacementKey = settings.replacementKey;
    if (loaded && parsed && internalCharset.hasUnknown()) {
        ReplacementRuleSet rules;
        if (replacement.getRules(rules, replacementKey.empty() ? nullptr : replacementKey.c_str())) {
            internalCharset.applyReplacement(rules);
        }
    }
    overseas = languageIndex != 0;
    logLine(log, std::string("overSeas : ") + (overseas ? "true" : "false") + ", i18n : [REPL_SECTION] " +
                     settings.replacementSection + ", [REPL_KEY] " + settings.replacementKey);
}

} // namespace i18n
