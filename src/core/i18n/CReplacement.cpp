/*
 * Loads replacement rules from one section of a text file and hands out those that match a key. A
 * load reads the whole file, finds the section header at the start of a line and passes the lines
 * after it to the rule parser until that reports the next header. The rule list, the path and the
 * locale are shared state under one mutex, and the path doubles as the mark of a finished load.
 * The lock is not recursive, so code that holds it must not call another public method that takes
 * it.
 */
#include "core/i18n/CReplacement.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/i18n/Locale.h"

namespace i18n {
namespace {

bool isReplacementBlank(char c) {
    return c == ' ' || c == '\t';
}

std::size_t skipBlanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isReplacementBlank(text[pos])) {
        ++pos;
    }
    return pos;
}

// Reads the whole file, creating it empty when it does not exist; false when none is named, or it
// cannot be opened or read, or is empty.
bool readRulesFile(const std::string& path, std::string& text) {
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        // Append mode never truncates, so a file that appears after the check, or whose check
        // failed, keeps its content.
        std::ofstream create(path, std::ios::binary | std::ios::app);
        if (!create) {
            return false;
        }
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return !in.bad() && !text.empty();
}

// The position of the section header, counted only where blanks alone stand before it on its
// line; npos when the file has none.
std::size_t findHeader(std::string_view text, std::string_view header, const Locale& locale) {
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t found = locale.find(text, header, from);
        if (found == std::string_view::npos) {
            return found;
        }
        // Without an earlier line break rfind gives npos, and adding 1 wraps it to 0, the start of
        // the text.
        const std::size_t lineStart = found == 0 ? 0 : text.rfind('\n', found - 1) + 1;
        if (skipBlanks(text, lineStart) == found) {
            return found;
        }
        const std::size_t lineEnd = text.find('\n', found);
        if (lineEnd == std::string_view::npos) {
            return lineEnd;
        }
        // The rest of the line can be skipped: a later match on it would have the same non-blank
        // text before it.
        from = lineEnd + 1;
    }
    return std::string_view::npos;
}

std::string_view trimLineEnd(std::string_view text, bool blanksToo) {
    while (!text.empty() &&
           (text.back() == '\r' || text.back() == '\n' || (blanksToo && isReplacementBlank(text.back())))) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

bool CReplacement::load(const std::string& path, const std::string& section, const Locale* locale) {
    const _Sync guard(*this);
    if (!m_path.empty() && path == m_path) {
        return true;
    }
    m_locale = locale;
    m_rules.clear();
    m_path.clear();
    // Counted before the file is read, so a failed load, which has already dropped the old rules,
    // also marks derived data as stale.
    ++m_generation;
    std::string text;
    if (!readRulesFile(path, text)) {
        return false;
    }
    // Both "repl" and "[repl]" search for "[repl]".
    const std::string header = !section.empty() && section.front() == '[' ? section : "[" + section + "]";
    const Locale& scan = m_locale != nullptr ? *m_locale : locales().defaultLocale();
    const std::string_view all(text);
    const std::size_t found = findHeader(all, header, scan);
    if (found != std::string_view::npos) {
        std::size_t lineStart = all.find('\n', found);
        while (lineStart != std::string_view::npos) {
            ++lineStart;
            const std::size_t lineEnd = all.find('\n', lineStart);
            const std::string_view line =
                all.substr(lineStart, lineEnd == std::string_view::npos ? all.npos : lineEnd - lineStart);
            if (!parseRuleLine(line)) {
                break;
            }
            lineStart = lineEnd;
        }
    }
    // Set only here, so a failed load leaves the path empty and the next call reads the file
    // again.
    m_path = path;
    return true;
}

// Lines that form no rule are skipped and return true, so they don't end the section. "AE1 =
// A->B->C" gives key "AE1", from "A" and to "B->C", as the first arrow splits. Blanks before the
// arrow or at the line's end stay part of the texts.
bool CReplacement::parseRuleLine(std::string_view line) {
    line.remove_prefix(skipBlanks(line, 0));
    if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '\r') {
        return true;
    }
    if (line.front() == '[' && line.find(']') != std::string_view::npos) {
        return false;
    }
    const Locale& scan = m_locale != nullptr ? *m_locale : locales().defaultLocale();
    const std::size_t equals = scan.find(line, "=");
    if (equals == std::string_view::npos) {
        return true;
    }
    const std::string_view key = trimLineEnd(line.substr(0, equals), true);
    if (key.empty()) {
        return true;
    }
    const std::string_view rest = line.substr(skipBlanks(line, equals + 1));
    const std::size_t arrow = rest.find("->");
    if (arrow == std::string_view::npos) {
        return true;
    }
    m_rules.push_back({std::string(key), std::string(rest.substr(0, arrow)),
                       std::string(trimLineEnd(rest.substr(arrow + 2), false))});
    return true;
}

bool CReplacement::getRules(ReplacementRuleSet& rules, const char* key) const {
    const _Sync guard(*this);
    if (m_rules.empty()) {
        return false;
    }
    for (const ReplacementRule& rule : m_rules) {
        // File order decides between equal from-texts: a "*" rule placed earlier wins over a later
        // one for the exact key.
        if (rule.key == "*" || (key != nullptr && rule.key == key)) {
            rules.emplace(rule.from, rule);
        }
    }
    return !rules.empty();
}

void CReplacement::clear(bool freeArray) {
    const _Sync guard(*this);
    m_rules.clear();
    if (freeArray) {
        m_rules.shrink_to_fit();
    }
    // With the path forgotten, loading the same file again really reads it.
    m_path.clear();
    ++m_generation;
}

bool CReplacement::empty() const {
    const _Sync guard(*this);
    return m_rules.empty();
}

std::uint64_t CReplacement::generation() const {
    // Read without the lock. A caller that sees the new number during a load then waits in
    // getRules until the load is done.
    return m_generation.load(std::memory_order_acquire);
}

std::string CReplacement::loadedPath() const {
    const _Sync guard(*this);
    return m_path;
}

} // namespace i18n
