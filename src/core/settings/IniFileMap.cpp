/*
 * Holds settings in memory as a map from section name to keys and values, looked up by exact name.
 * The map is filled from a text stream, a file, a settings table or setString, and filling adds to
 * what is already there, as nothing is cleared first. A file goes through parse, while table rows
 * go through the nested reader, which writes straight into the same map.
 */
#include "core/settings/IniFileMap.h"

#include "core/db/DBResultReader.h"
#include "core/settings/IniFileLoad.h"
#include "core/settings/SettingsTable.h"

namespace {

// Compares with six fixed characters instead of calling std::isspace, so the result doesn't depend
// on the locale and a negative char needs no cast.
bool isMapSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// An empty prefix matches every name; a name shorter than the prefix never matches.
bool mapNameBegins(const std::string& name, const std::string& prefix) {
    return name.compare(0, prefix.size(), prefix) == 0;
}

std::string trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isMapSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isMapSpace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

} // namespace

// Each row names its section (created when absent), its key and its value; a later row of the
// same key replaces the value.
class IniFileMap::IniRecordReader : public DBResultReader {
public:
    explicit IniRecordReader(IniFileMap& store) : m_store(store) {}

    void onResultBegin() override {}
    void onResultEnd() override {}
    // Forgets the previous row, so a value can't land under the key of the row before.
    void onRowBegin(int) override {
        m_keys = nullptr;
        m_key.clear();
    }
    void onRowEnd() override {}

    void setColumn(int index, const std::string& value) override {
        if (index == 0) {
            // Looked up anew for each row, so the rows of one section need not be adjacent. The
            // section is created even if the row's key turns out empty.
            m_keys = &m_store.m_sections[value];
        } else if (index == 1) {
            m_key = value;
        } else if (index == 2 && m_keys != nullptr && !m_key.empty()) {
            (*m_keys)[m_key] = value;
        }
    }

private:
    IniFileMap& m_store;
    KeyMap* m_keys = nullptr;
    std::string m_key;
};

IniFileMap::IniFileMap() = default;
IniFileMap::~IniFileMap() = default;

bool IniFileMap::hasKey(const std::string& section, const std::string& key) const {
    const auto s = m_sections.find(section);
    return s != m_sections.end() && s->second.count(key) != 0;
}

bool IniFileMap::hasSection(const std::string& section) const {
    return m_sections.count(section) != 0;
}

// Succeeds for an absent section too. With keepSection the emptied section stays, so hasSection
// still finds it.
bool IniFileMap::removeSection(const std::string& section, bool keepSection) {
    const auto s = m_sections.find(section);
    if (s != m_sections.end()) {
        if (keepSection) {
            s->second.clear();
        } else {
            m_sections.erase(s);
        }
    }
    return true;
}

bool IniFileMap::getSectionNames(std::vector<std::string>& names, const std::string& prefix) const {
    names.clear();
    for (const auto& [name, keys] : m_sections) {
        if (mapNameBegins(name, prefix)) {
            names.push_back(name);
        }
    }
    return !names.empty();
}

bool IniFileMap::getKeyNames(std::vector<std::string>& names, const std::string& section,
                             const std::string& prefix) const {
    names.clear();
    const auto s = section.empty() ? m_sections.end() : m_sections.find(section);
    if (s == m_sections.end()) {
        return false;
    }
    for (const auto& [key, value] : s->second) {
        if (mapNameBegins(key, prefix)) {
            names.push_back(key);
        }
    }
    return !names.empty();
}

bool IniFileMap::open(DBAccess* db, const char* table, int, int) {
    IniRecordReader reader(*this);
    return settingstable::readTable(db, table, false, reader);
}

bool IniFileMap::parse(std::istream& file) {
    KeyMap* section = nullptr;
    std::string lastKey;
    std::string lastValue;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back(); // text mode: CR LF is one line end
        }
        // The last "]" ends the name and what follows it is ignored: "[a]b] x" opens section
        // "a]b".
        if (!line.empty() && line[0] == '[' && line.rfind(']') != 0 && line.rfind(']') != std::string::npos) {
            section = &m_sections[line.substr(1, line.rfind(']') - 1)];
            continue;
        }
        if (section == nullptr) {
            continue;
        }
        // Tested before the search for "=", so a tab line containing "=" still continues a value.
        // Only the one tab is dropped: "a=1" followed by "\tb" gives "1\nb".
        if (!lastKey.empty() && !line.empty() && line[0] == '\t') {
            lastValue += '\n' + line.substr(1);
            (*section)[lastKey] = lastValue;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        size_t start = 0;
        while (start < eq && isMapSpace(line[start])) {
            ++start;
        }
        // Blanks before "=" stay part of the key, while the value is trimmed on both sides: "  a =
        // 1 " stores "1" under "a ".
        lastKey = line.substr(start, eq - start);
        // A repeated key line stores nothing itself, whereas setString and table rows overwrite.
        if (section->count(lastKey) == 0) {
            lastValue = trimmed(line.substr(eq + 1));
            (*section)[lastKey] = lastValue;
        }
    }
    return true;
}

bool IniFileMap::load(const char* path, int tries) {
    return inifile::loadWithRetries(path, tries, [this](std::istream& in) { parse(in); });
}

// The three save calls write nothing and report failure, so changes last only as long as the
// object.
bool IniFileMap::saveToDB(DBAccess*, const char*, int, int) {
    return false;
}
bool IniFileMap::save(const char*, int, int) {
    return false;
}
bool IniFileMap::save2(LogWriter*, const char*, int, int) {
    return false;
}

bool IniFileMap::setString(const std::string& section, const std::string& key, const std::string& value) {
    m_sections[section][key] = value;
    return true;
}

std::string IniFileMap::getString(const std::string& section, const std::string& key,
                                  const std::string& def) const {
    const auto s = m_sections.find(section);
    if (s == m_sections.end()) {
        return def;
    }
    const auto k = s->second.find(key);
    return k == s->second.end() ? def : k->second;
}

// The range points into the store's own map: removing or emptying the section invalidates it. It
// is left untouched when the section is absent.
bool IniFileMap::findSection(const std::string& section, KeyRange& range) const {
    const auto s = m_sections.find(section);
    if (s == m_sections.end()) {
        return false;
    }
    range = {s->second.cbegin(), s->second.cend()};
    return true;
}
