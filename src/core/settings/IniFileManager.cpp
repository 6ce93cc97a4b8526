/*
 * Keeps a settings text in memory as ordered sections and keys, together with the comments and
 * other lines around them, so that toString can write them back. parseLines reads for both parse
 * and parseText, which differ in how they recognise a key line and drop carriage returns. Vectors
 * own the sections and keys while index maps point at the same objects for lookup by name, so list
 * and index have to change together. setString and removeSection mark the store as modified;
 * parsing does not.
 */
#include "core/settings/IniFileManager.h"

#include <sstream>

namespace {

bool iniFileManagerIsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool beginsWith(const std::string& name, const std::string& prefix) {
    return name.compare(0, prefix.size(), prefix) == 0;
}

// "[name]" with anything after the last "]": the name between the first "[" and the last "]".
bool sectionLine(const std::string& line, std::string& name) {
    // The bracket has to be the very first character, so an indented "[a]" is no section line.
    // "[a]b] x" gives the name "a]b", and "[]" succeeds with an empty name, which parseLines has
    // to handle.
    if (line.empty() || line[0] != '[') {
        return false;
    }
    const size_t close = line.rfind(']');
    if (close == 0 || close == std::string::npos) {
        return false;
    }
    name = line.substr(1, close - 1);
    return true;
}

// File lines: the key runs from the first non-blank to the first "=", blanks before the "="
// included; the value starts after the blanks that follow the "=".
bool fileKeyLine(const std::string& line, std::string& key, std::string& value) {
    // "  Name = A=B " gives the key "Name " with its blank and the value "A=B ": later "=" signs
    // and blanks at the end belong to the value.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
        return false;
    }
    size_t start = 0;
    while (start < eq && iniFileManagerIsBlank(line[start])) {
        ++start;
    }
    key = line.substr(start, eq - start);
    size_t v = eq + 1;
    while (v < line.size() && iniFileManagerIsBlank(line[v])) {
        ++v;
    }
    value = line.substr(v);
    return true;
}

// Text lines: the key is the run of non-blanks before the "=", blanks around the "=" skipped;
// a key part with inner blanks makes the line no key line.
bool textKeyLine(const std::string& line, std::string& key, std::string& value) {
    // "  Name = A" gives the key "Name" without the blank. In "My Key=1" the scan stops after
    // "My", finds "K" where the "=" should be and fails, while fileKeyLine would read the key "My
    // Key".
    size_t pos = 0;
    while (pos < line.size() && iniFileManagerIsBlank(line[pos])) {
        ++pos;
    }
    const size_t keyStart = pos;
    while (pos < line.size() && !iniFileManagerIsBlank(line[pos]) && line[pos] != '=') {
        ++pos;
    }
    key = line.substr(keyStart, pos - keyStart);
    while (pos < line.size() && iniFileManagerIsBlank(line[pos])) {
        ++pos;
    }
    if (pos >= line.size() || line[pos] != '=') {
        return false;
    }
    ++pos;
    while (pos < line.size() && iniFileManagerIsBlank(line[pos])) {
        ++pos;
    }
    value = line.substr(pos);
    return true;
}

// One pair of surrounding double quotes removed.
std::string unquoted(const std::string& value) {
    // The length check keeps a lone quote, which is front and back at once, from being cut.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// A value as written: CR removed, each LF followed by a TAB so that it reads back as
// continuation lines.
void appendValue(std::string& out, const std::string& value) {
    if (value.find_first_of("\r\n") == std::string::npos) {
        out += value;
        return;
    }
    // "a\r\nb" is written as a, line feed, tab, b, and parseLines reads that back as "a\nb";
    // without the tab, b would be read as a line of its own.
    for (char c : value) {
        if (c == '\r') {
            continue;
        }
        out += c;
        if (c == '\n') {
            out += '\t';
        }
    }
}

} // namespace

IniFileManager::IniFileManager() = default;

IniFileManager::KeyData* IniFileManager::SectionData::findKey(const std::string& key) const {
    const auto found = m_keyIndex.find(key);
    return found != m_keyIndex.end() ? found->second : nullptr;
}

// The raw pointer is taken before the move empties key. It stays valid while the vector grows,
// because growth moves the unique_ptrs and not the KeyData they own.
IniFileManager::KeyData* IniFileManager::SectionData::addKey(std::unique_ptr<KeyData> key) {
    KeyData* added = key.get();
    m_keyIndex.emplace(added->key, added);
    keys.push_back(std::move(key));
    return added;
}

void IniFileManager::SectionData::clearKeys() {
    // Both go together, or the index would keep pointers to destroyed keys. The comment lines
    // stored with the keys are lost as well.
    keys.clear();
    m_keyIndex.clear();
}

IniFileManager::SectionData* IniFileManager::findSection(const std::string& name) const {
    const auto found = m_sectionIndex.find(name);
    return found != m_sectionIndex.end() ? found->second : nullptr;
}

// Does not look for an existing section of that name; setString and parseLines do so first.
IniFileManager::SectionData* IniFileManager::addSection(const std::string& name) {
    m_sections.push_back(std::make_unique<SectionData>());
    SectionData* added = m_sections.back().get();
    added->name = name;
    m_sectionIndex.emplace(name, added);
    return added;
}

bool IniFileManager::hasKey(const std::string& section, const std::string& key) const {
    const SectionData* s = findSection(section);
    return s != nullptr && s->findKey(key) != nullptr;
}

bool IniFileManager::hasSection(const std::string& section) const {
    return findSection(section) != nullptr;
}

bool IniFileManager::removeSection(const std::string& section, bool keepSection) {
    if (section.empty()) {
        return false;
    }
    SectionData* found = findSection(section);
    if (found == nullptr) {
        return false;
    }
    if (keepSection) {
        found->clearKeys();
        found->changed = true;
    } else {
        m_removedSections.insert(section);
        // The old entry has to go before the loop below, as emplace does not replace an existing
        // one.
        m_sectionIndex.erase(section);
        std::erase_if(m_sections, [&](const auto& s) { return s.get() == found; });
        // A settings table may hold a section twice; the next one becomes the one found.
        for (const auto& s : m_sections) {
            if (s->name == section) {
                m_sectionIndex.emplace(section, s.get());
                break;
            }
        }
    }
    m_modified = true;
    return true;
}

bool IniFileManager::getSectionNames(std::vector<std::string>& names, const std::string& prefix) const {
    for (const auto& section : m_sections) {
        if (beginsWith(section->name, prefix)) {
            names.push_back(section->name);
        }
    }
    return !names.empty();
}

bool IniFileManager::getKeyNames(std::vector<std::string>& names, const std::string& section,
                                 const std::string& prefix) const {
    names.clear();
    const SectionData* s = section.empty() ? nullptr : findSection(section);
    if (s == nullptr) {
        return false;
    }
    for (const auto& k : s->keys) {
        if (beginsWith(k->key, prefix)) {
            names.push_back(k->key);
        }
    }
    return !names.empty();
}

bool IniFileManager::setString(const std::string& section, const std::string& key, const std::string& value) {
    if (section.empty() || key.empty()) {
        return false;
    }
    SectionData* s = findSection(section);
    if (s == nullptr) {
        s = addSection(section);
    }
    KeyData* k = s->findKey(key);
    if (k == nullptr) {
        // A new key goes to the end of its section, without leading text.
        k = s->addKey(std::make_unique<KeyData>(KeyData{{}, key, {}}));
    }
    k->value = value;
    s->changed = true;
    m_modified = true;
    return true;
}

std::string IniFileManager::getString(const std::string& section, const std::string& key,
                                      const std::string& def) const {
    const SectionData* s = findSection(section);
    const KeyData* k = s != nullptr ? s->findKey(key) : nullptr;
    // A key that exists with an empty value gives "", not def. The stored value keeps its quotes,
    // so toString writes them back.
    return k != nullptr ? unquoted(k->value) : def;
}

bool IniFileManager::isEmpty() const {
    return m_sections.empty();
}

bool IniFileManager::copyTo(IniFile* target) const {
    if (target == nullptr) {
        return false;
    }
    for (const auto& section : m_sections) {
        for (const auto& k : section->keys) {
            // Passes the stored value with its quotes, unlike getString, so an IniFileManager as
            // target reads the same text. Sections without keys and the comment lines are not
            // carried over.
            target->setString(section->name, k->key, k->value);
        }
    }
    return true;
}

void IniFileManager::parseLines(std::istream& in, KeyPattern pattern, bool dropCarriageReturns) {
    // The store is not emptied first: a second parse adds to it, and values already there win.
    SectionData* section = nullptr;
    KeyData* current = nullptr;
    // Gathers the lines that are neither header, key nor continuation, until a new section or key
    // takes them as its leading text.
    std::string pending;
    std::string line, name, key, value;
    while (std::getline(in, line)) {
        if (dropCarriageReturns) {
            std::erase(line, '\r');
        } else if (!line.empty() && line.back() == '\r') {
            line.pop_back(); // text mode: CR LF is one line end
        }
        if (sectionLine(line, name)) {
            section = nullptr;
            if (!name.empty()) {
                // A repeated header reopens the section already found under that name, so its new
                // keys are merged there.
                section = findSection(name);
                if (section == nullptr) {
                    section = addSection(name);
                    section->leadingText = pending;
                }
            }
            pending.clear();
            continue;
        }
        // Tested before the key patterns: after "a=1" the line "\tb=2" makes the value "1\nb=2"
        // and no key b. The tab is the mark appendValue writes and is dropped again.
        if (current != nullptr && !line.empty() && line[0] == '\t') {
            current->value += '\n' + line.substr(1);
            continue;
        }
        const bool isKey =
            section != nullptr &&
            (pattern == KeyPattern::File ? fileKeyLine(line, key, value) : textKeyLine(line, key, value));
        if (isKey) {
            current = nullptr;
            if (!key.empty()) {
                current = section->findKey(key); // the first value wins
                if (current == nullptr) {
                    current = section->addKey(std::make_unique<KeyData>(KeyData{pending, key, value}));
                }
            }
            pending.clear();
            continue;
        }
        pending += line + '\n';
    }
    // Replaces the trailing text of an earlier parse. A text without any section line ends up here
    // whole.
    m_trailingText = pending;
}

bool IniFileManager::parse(std::istream& file) {
    parseLines(file, KeyPattern::File, false);
    return true;
}

bool IniFileManager::parseText(const char* bytes, int length) {
    // The bytes need no ending zero, since length sets the end. Null, or a length of 0 or less, is
    // read as an empty text.
    std::istringstream in(
        std::string(bytes != nullptr ? bytes : "", bytes != nullptr && length > 0 ? length : 0));
    parseLines(in, KeyPattern::Text, true);
    return true;
}

std::string IniFileManager::toString() const {
    // Sized first: a media index holds tens of thousands of lines.
    std::size_t size = m_trailingText.size();
    for (const auto& section : m_sections) {
        // The 3 stands for the brackets and the line feed, the 2 below for "=" and the line feed.
        // Tabs added inside values are not counted; the string then grows on its own.
        size += section->leadingText.size() + section->name.size() + 3;
        for (const auto& k : section->keys) {
            size += k->leadingText.size() + k->key.size() + k->value.size() + 2;
        }
    }
    std::string out;
    out.reserve(size);
    for (const auto& section : m_sections) {
        out += section->leadingText;
        out += '[';
        out += section->name;
        out += "]\n";
        for (const auto& k : section->keys) {
            out += k->leadingText;
            // "Name = A" read by parse comes out as "Name =A": the blank before the "=" is part of
            // the key, the one after it was skipped.
            out += k->key;
            out += '=';
            appendValue(out, k->value);
            out += '\n';
        }
    }
    out += m_trailingText;
    return out;
}
