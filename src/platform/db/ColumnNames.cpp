#include "platform/db/ColumnNames.h"

#include "platform/db/internal/SqlTokenizer.h"

#include <map>
#include <mutex>

namespace platform::db {

namespace {

std::string lowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, std::string>& registry() {
    static std::map<std::string, std::string> names;
    return names;
}

} // namespace

void registerColumnNames(const std::vector<std::string>& names) {
    std::lock_guard<std::mutex> guard(registryLock());
    for (const auto& name : names) {
        registry()[lowerAscii(name)] = name;
    }
}

std::string spelledColumnName(const std::string& reported, const std::string& statement) {
    const std::string key = lowerAscii(reported);
    for (const auto& token : internal::tokenizeSql(statement)) {
        if (token.kind == internal::SqlToken::Word && lowerAscii(token.text) == key) {
            return token.text;
        }
    }
    std::lock_guard<std::mutex> guard(registryLock());
    const auto found = registry().find(key);
    return found != registry().end() ? found->second : reported;
}

bool isAliasIn(const std::string& reported, const std::string& statement) {
    const std::string key = lowerAscii(reported);
    bool afterAs = false;
    for (const auto& token : internal::tokenizeSql(statement)) {
        if (token.kind == internal::SqlToken::Space || token.kind == internal::SqlToken::Comment) {
            continue;
        }
        if (afterAs &&
            (token.kind == internal::SqlToken::Word || token.kind == internal::SqlToken::Bracketed ||
             token.kind == internal::SqlToken::DoubleQuoted)) {
            const std::string name =
                token.kind == internal::SqlToken::Word ? token.text : internal::quotedNameValue(token);
            if (lowerAscii(name) == key) {
                return true;
            }
        }
        afterAs = internal::isWord(token, "AS");
    }
    return false;
}

} // namespace platform::db
