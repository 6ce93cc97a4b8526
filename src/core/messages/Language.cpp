/*
 * Keeps the current interface language as one shared index and derives codes, number labels and
 * resource files from language codes. setLanguage is the point where a switch happens: it sets the
 * index, loads the message table and then refreshes the stored texts. getResource turns a name and
 * a code into a loaded resource, after checking the code and, for the client's own name, its
 * companions. The remaining functions find a language from the system's settings or carry it in a
 * command line.
 */
#include "core/messages/Language.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/files/LogWriter.h"
#include "core/files/ShippedFile.h"
#include "core/messages/LanguageResource.h"
#include "core/messages/Messages.h"
#include "core/messages/TextRefreshers.h"
#include "core/system/SystemHelpers.h"
#include "core/text/TextUtil.h"

namespace {

// The position of a code is its language index, which languageIndexOf, getLanguageCode and the
// test for Japanese (index 0) in getNumberLabel share; reordering the list changes all of them.
constexpr std::array<std::string_view, 5> kLanguageCodes = {"ja", "en", "id", "mm", "th"};
// "auto" and "default" pass getAvailableLang but have no index of their own, so languageIndexOf
// gives 0 for them.
constexpr std::array<std::string_view, 7> kAcceptedCodes = {"ja", "en", "id", "mm", "th", "auto", "default"};

int languageIndexOf(const std::string& code) {
    for (std::size_t i = 0; i < kLanguageCodes.size(); ++i) {
        if (code == kLanguageCodes[i]) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// The libraries that must load from the language folder before the program's own, by the two
// flags of the application object.
std::vector<std::string> companionNames(int firstFlag, int secondFlag) {
    // The client's own name is in every list, which loadClientCompanions relies on to hand back
    // the client's resource. A nonzero secondFlag gives two names whatever firstFlag is; otherwise
    // there are five, or six when firstFlag is 0.
    std::vector<std::string> names = {util::kClientResourceName, "KyImageConfig"};
    if (secondFlag != 0) {
        return names;
    }
    names.insert(names.end(), {"KyConfConfig", "VeDuzozUdazConfig", "KyLocalServerConfig"});
    if (firstFlag == 0) {
        names.emplace_back("KyPublisherQueueConfig");
    }
    return names;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text, such as "a" to "aa", does not loop. from must not be empty, since an empty text is
    // found at every position.
    for (std::size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

void debugLog(LogWriter* log, const std::string& text) {
    if (log != nullptr) {
        log->write(LOG_DEBUG, text);
    }
}

} // namespace

bool getAvailableLang(const std::string& code) {
    for (std::string_view accepted : kAcceptedCodes) {
        if (code == accepted) {
            return true;
        }
    }
    return false;
}

namespace util {

int& detail::currentLanguageIndex() {
    static int index = 0;
    return index;
}

std::vector<std::pair<std::string, std::string>> viewerOptionItems(const std::string& argument) {
    std::vector<std::pair<std::string, std::string>> items;
    if (!startsWith(argument, "/V")) {
        return items;
    }
    std::vector<std::string> pieces;
    split(pieces, argument.substr(2), ",");
    // "/VLOCALE|en,X" yields the single pair LOCALE and en, as a piece without a bar is dropped.
    // Only the first bar divides, so a value may itself contain bars.
    for (const std::string& piece : pieces) {
        const std::size_t bar = piece.find('|');
        if (bar != std::string::npos) {
            items.emplace_back(piece.substr(0, bar), piece.substr(bar + 1));
        }
    }
    return items;
}

void setLocaleOption(std::string& commandLine, const std::string& code) {
    std::vector<std::string> args;
    // The parsed arguments serve only to find what must change; the edits go into the raw text, so
    // the rest of the command line keeps its spelling.
    parseCommandLine(args, commandLine.c_str());
    const std::string item = std::string(kLocaleOptionItem) + "|";
    bool present = false;
    for (const std::string& argument : args) {
        if (!startsWith(argument, "/V")) {
            continue;
        }
        for (const auto& [name, value] : viewerOptionItems(argument)) {
            if (name == kLocaleOptionItem) {
                replaceAll(commandLine, item + value, item + code);
                present = true;
            }
        }
        if (!present) {
            const std::size_t at = commandLine.find(argument);
            // For the code "ja", "/VA|1" grows to "/VA|1,LOCALE|ja".
            const std::string longer = argument + "," + item + code;
            if (at != std::string::npos) {
                commandLine.replace(at, argument.size(), longer);
            } else {
                replaceAll(commandLine, "\"" + argument + "\"", "\"" + longer + "\"");
            }
            present = true;
        }
    }
    if (!present) {
        commandLine += " /V" + item + code;
    }
}

std::string getSystemLanguage(const unsigned* codePage) {
    if (codePage == nullptr) {
        return {};
    }
    if (*codePage == 932) {
        return "ja";
    }
    return *codePage == 1252 ? "en" : "";
}

std::string getLocaleLanguage(const std::string& localeName) {
    // "ll_CC.codeset@modifier": the language is what stands before the first of "_.@".
    const std::string language = localeName.substr(0, localeName.find_first_of("_.@"));
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kOwnTexts = {
        {{"ja", "ja"}, {"id", "id"}, {"th", "th"}, {"my", "mm"}}};
    for (const auto& [posix, code] : kOwnTexts) {
        if (language == posix) {
            return std::string(code);
        }
    }
    return "en";
}

// The refresh must come last: the refreshers copy texts out of the current message table, so
// running them before the load would keep the old language in every stored label. The table loader
// receives the code as given, even where the index fell back to 0.
void setLanguage(const std::string& code) {
    detail::currentLanguageIndex() = languageIndexOf(code);
    loadMessageTable(code.c_str());
    refreshStaticTexts();
}

int getLanguage() {
    return detail::currentLanguageIndex();
}

std::string getLanguageCode() {
    const int index = getLanguage();
    // The range is checked because currentLanguageIndex hands out a writable reference, so the
    // index is not bound to the values that setLanguage stores.
    return index >= 0 && index < static_cast<int>(kLanguageCodes.size())
               ? std::string(kLanguageCodes[static_cast<std::size_t>(index)])
               : std::string();
}

// In Japanese only the single digits are full-width: 3 gives "３" but 12 gives "12". Zero, negative
// numbers and anything from 100 up give the mark.
std::string getNumberLabel(int n) {
    static constexpr std::array<const char*, 9> kFullWidthDigits = {"１", "２", "３", "４", "５",
                                                                    "６", "７", "８", "９"};
    const bool japanese = getLanguage() == 0;
    if (n >= 1 && n <= 9) {
        return japanese ? kFullWidthDigits[static_cast<std::size_t>(n - 1)] : std::to_string(n);
    }
    if (n >= 10 && n <= 99) {
        return std::to_string(n);
    }
    return japanese ? "※" : "*";
}

std::string getResourcePath(const std::string& name, const std::string& code, LogWriter* log) {
    return shippedFile("lang/" + code + "/" + name + ".res", log);
}

namespace {

// Every companion of the client's resource must load; the client's own is one of them, kept
// with its path so that it is read once. False when one does not load.
bool loadClientCompanions(const std::string& code, LogWriter* log, int firstFlag, int secondFlag,
                          std::unique_ptr<LanguageResource>& client, std::string& clientPath) {
    // The first companion that does not load ends the check. Those other than the client's are
    // released again at the end of their turn, since only the fact that they load matters. client
    // may already be filled when a later one fails, so the caller must go by the result.
    for (const std::string& companion : companionNames(firstFlag, secondFlag)) {
        const std::string path = getResourcePath(companion, code, log);
        LanguageResource::LoadError error;
        std::unique_ptr<LanguageResource> loaded = LanguageResource::load(path, &error);
        if (!loaded) {
            debugLog(log, "GetLastErr : " + std::to_string(error.code) + "\nerror : " + path + "\n");
            return false;
        }
        if (companion == kClientResourceName) {
            client = std::move(loaded);
            clientPath = path;
        }
    }
    return true;
}

} // namespace

std::unique_ptr<LanguageResource> getResource(const std::string& name, const std::string& code,
                                              LogWriter* log, int firstFlag, int secondFlag) {
    debugLog(log, "util::getResource START\nlang : " + code);
    if (!getAvailableLang(code)) {
        debugLog(log, "getAvailableLang ERROR");
        return nullptr;
    }
    debugLog(log, "getAvailableLang OK");
    std::unique_ptr<LanguageResource> resource;
    std::string path;
    // For the client's own name this fills both resource and path, so the load further down is
    // skipped. A failure has already been logged with its path and error code, hence the plain
    // return.
    if (name == kClientResourceName &&
        !loadClientCompanions(code, log, firstFlag, secondFlag, resource, path)) {
        return nullptr;
    }
    LanguageResource::LoadError error;
    if (!resource) {
        path = getResourcePath(name, code, log);
        resource = LanguageResource::load(path, &error);
    }
    debugLog(log, "Resource path : " + path);
    if (!resource) {
        debugLog(log, "LoadLibrary ERROR\nError Message : " + error.text);
        return nullptr;
    }
    debugLog(log, "libName : " + path);
    return resource;
}

} // namespace util
