#include "core/messages/Messages.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/messages/Language.h"
#include "core/messages/MessageTables.h"

namespace util {
namespace {

// Written only on the start-up path before worker threads exist, so it carries no lock. Null
// until a table is loaded: every message is then empty.
const detail::MessageTable* g_currentTable = nullptr;

const detail::MessageTable& tableForCode(const char* code) {
    const auto is = [code](const char* c) { return code != nullptr && std::strcmp(code, c) == 0; };
    if (is("en") || is("mm") || is("th")) {
        return detail::kEnglishMessages;
    }
    if (is("id")) {
        return detail::kThirdMessages;
    }
    return detail::kJapaneseMessages;
}

/// The id of each Japanese text, the lowest where several share one.
const std::unordered_map<std::string_view, unsigned>& idsOfJapanese() {
    static const std::unordered_map<std::string_view, unsigned> ids = [] {
        std::unordered_map<std::string_view, unsigned> made;
        for (unsigned id = 0; id < detail::kMessageCount; ++id) {
            if (const char* text = detail::kJapaneseMessages[id]; text != nullptr && *text != '\0')
                made.emplace(text, id);
        }
        return made;
    }();
    return ids;
}

} // namespace

std::string localText(const std::string& japanese) {
    const auto& ids = idsOfJapanese();
    const auto found = ids.find(japanese);
    if (found == ids.end())
        return japanese;
    std::string text = getMessage(found->second);
    return text.empty() ? japanese : text;
}

std::string getMessage(unsigned int id) {
    if (id >= detail::kMessageCount || getLanguage() >= 5) {
        return {};
    }
    const char* text = g_currentTable != nullptr ? (*g_currentTable)[id] : nullptr;
    return text != nullptr ? std::string(text) : std::string();
}

void loadMessageTable(const char* code) {
    g_currentTable = &tableForCode(code);
}

} // namespace util
