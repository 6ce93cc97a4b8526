#include "core/messages/Messages.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/messages/Language.h"
#include "core/messages/MessageTables.h"

namespace util {
namespace {

// Written only on the start-up path before worker threads exist, so it carries no lock.
std::array<const char*, detail::kMessageCount> g_currentTable{};

const char* const* tableForCode(const char* code) {
    const auto is = [code](const char* c) { return code != nullptr && std::strcmp(code, c) == 0; };
    if (is("en") || is("mm") || is("th")) {
        return detail::kEnglishMessages;
    }
    if (is("id")) {
        return detail::kThirdMessages;
    }
    return detail::kJapaneseMessages;
}

} // namespace

std::string getMessage(unsigned int id) {
    if (id >= detail::kMessageCount || getLanguage() >= 5) {
        return {};
    }
    const char* text = g_currentTable[id];
    return text != nullptr ? std::string(text) : std::string();
}

void loadMessageTable(const char* code) {
    g_currentTable.fill(nullptr);
    const char* const* table = tableForCode(code);
    std::copy(table, table + detail::kMessageCount, g_currentTable.begin());
}

} // namespace util
