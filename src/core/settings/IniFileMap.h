#pragma once

#include "core/settings/IniFile.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

/// The light settings store: sections and keys in maps sorted by byte order, filled from an
/// INI file, an open text file or the settings table, changed in memory only. Comments and
/// file order are not kept; values are trimmed and returned as stored (quotes included). The
/// three saves refuse.
class IniFileMap : public IniFile {
public:
    using KeyMap = std::map<std::string, std::string>;
    using KeyRange = std::pair<KeyMap::const_iterator, KeyMap::const_iterator>;

    IniFileMap();
    ~IniFileMap() override;

    bool hasKey(const std::string& section, const std::string& key) const override;
    bool hasSection(const std::string& section) const override;
    bool removeSection(const std::string& section, bool keepSection) override;
    bool getSectionNames(std::vector<std::string>& names, const std::string& prefix) const override;
    bool getKeyNames(std::vector<std::string>& names, const std::string& section,
                     const std::string& prefix) const override;
    bool open(DBAccess* db, const char* table, int retryCount, int retryWait) override;
    bool parse(std::istream& file) override;
    bool load(const char* path, int tries = -1) override;
    bool saveToDB(DBAccess* db, const char* table, int retryCount, int retryWait) override;
    bool save(const char* path = nullptr, int retries = 0, int waitMs = 1000) override;
    bool save2(LogWriter* logger, const char* path = nullptr, int retries = 0, int waitMs = 1000) override;
    bool setString(const std::string& section, const std::string& key, const std::string& value) override;
    std::string getString(const std::string& section, const std::string& key,
                          const std::string& def) const override;

    /// The section's key and value pairs in key order; false (range untouched) when absent.
    bool findSection(const std::string& section, KeyRange& range) const;

private:
    class IniRecordReader;

    std::map<std::string, KeyMap> m_sections;
};
