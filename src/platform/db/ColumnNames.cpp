#include "platform/db/ColumnNames.h"

#include "platform/db/internal/SqlTokenizer.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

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

/// The lasting lists registered and not yet filed; called under the registry's lock.
std::vector<const std::vector<std::string>*>& unfiledLists() {
    static std::vector<const std::vector<std::string>*> lists;
    return lists;
}

/// The registered spellings by their lower-case names; called under the registry's lock.
std::map<std::string, std::string>& registry() {
    static std::map<std::string, std::string> names;
    // In the order registered: a later list's spelling of a name wins, as it does when filed at once.
    for (const std::vector<std::string>* list : unfiledLists()) {
        for (const auto& name : *list) {
            names[lowerAscii(name)] = name;
        }
    }
    unfiledLists().clear();
    return names;
}

// Whether "AS" stands anywhere in the text as a word of its own, in any case.
bool mentionsAs(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if ((text[i] == 'a' || text[i] == 'A') && (text[i + 1] == 's' || text[i + 1] == 'S') &&
            (i == 0 || !internal::isWordChar(text[i - 1])) &&
            (i + 2 == text.size() || !internal::isWordChar(text[i + 2]))) {
            return true;
        }
    }
    return false;
}

} // namespace

void registerColumnNames(const std::vector<std::string>& names) {
    std::lock_guard<std::mutex> guard(registryLock());
    auto& lists = unfiledLists();
    if (std::find(lists.begin(), lists.end(), &names) == lists.end()) {
        lists.push_back(&names);
    }
}

void StatementNames::read() {
    using internal::SqlToken;
    m_read = true;
    bool afterAs = false;
    for (const auto& token : internal::tokenizeSql(m_statement)) {
        if (token.kind == SqlToken::Space || token.kind == SqlToken::Comment) {
            continue;
        }
        if (token.kind == SqlToken::Word) {
            m_words.emplace(lowerAscii(token.text), token.text);
        }
        if (afterAs && (token.kind == SqlToken::Word || token.kind == SqlToken::Bracketed ||
                        token.kind == SqlToken::DoubleQuoted)) {
            m_aliases.insert(
                lowerAscii(token.kind == SqlToken::Word ? token.text : internal::quotedNameValue(token)));
        }
        afterAs = internal::isWord(token, "AS");
    }
}

std::string StatementNames::spelled(const std::string& reported) {
    if (!m_read) {
        read();
    }
    const std::string key = lowerAscii(reported);
    if (const auto word = m_words.find(key); word != m_words.end()) {
        return word->second;
    }
    std::lock_guard<std::mutex> guard(registryLock());
    const auto& filed = registry();
    const auto found = filed.find(key);
    return found != filed.end() ? found->second : reported;
}

bool StatementNames::isAlias(const std::string& reported) {
    // Most statements name no alias: without the word AS anywhere in the text there is none to
    // find, and the statement need not be read.
    // The answer is kept: a result asks once per unnamed column.
    if (!m_read) {
        if (!m_mentionsAs) {
            m_mentionsAs = mentionsAs(m_statement);
        }
        if (!*m_mentionsAs) {
            return false;
        }
    }
    if (!m_read) {
        read();
    }
    return m_aliases.count(lowerAscii(reported)) != 0;
}

} // namespace platform::db
