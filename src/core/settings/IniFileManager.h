#pragma once

#include "core/settings/IniFile.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

/// The read-write settings store: sections and keys in the order they were read or added, and
/// every line that is not an entry (comments, blank lines) kept with the entry after it, so
/// that a file loaded, changed and saved keeps its layout. Filled from a file, a text or a
/// settings table; written to its file (safely: a temporary file renamed into place), a text,
/// another store or the table. Not locked: one thread at a time.
class IniFileManager : public IniFile {
public:
    struct KeyData {
        std::string leadingText; ///< kept lines before the key line, each ending with LF
        std::string key;
        std::string value; ///< raw, surrounding double quotes included
    };
    struct SectionData {
        bool changed = false; ///< changed since last written (by a save or a table save)
        std::string leadingText;
        std::string name;
        std::vector<std::unique_ptr<KeyData>> keys; ///< in file order; change through the members

        /// The first key of that name, or null.
        KeyData* findKey(const std::string& key) const;
        /// Appends a key; a key of the same name already there stays the one found.
        KeyData* addKey(std::unique_ptr<KeyData> key);
        void clearKeys();

    private:
        std::unordered_map<std::string, KeyData*> m_keyIndex;
    };

    IniFileManager();
    /// Saves a changed store to its own path, unless save2 was ever used on it or it was told not to.
    ~IniFileManager() override;
    IniFileManager(const IniFileManager&) = delete;
    IniFileManager& operator=(const IniFileManager&) = delete;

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

    /// True when the store has no section.
    bool isEmpty() const;
    /// Sets every entry, with its raw value, in the target; false only for a null target.
    bool copyTo(IniFile* target) const;
    /// The whole store in its written form, LF line ends.
    std::string toString() const;
    /// Reads a text in memory (CR dropped, LF ends a line) into the store. Key lines here take
    /// the key without the blanks around "=".
    bool parseText(const char* bytes, int length);

    /// Logs a failed file step at level WARNING: the message for the failure's cause with
    /// operation and step in its "%s_%s".
    static void logFileError(LogWriter* logger, const char* operation, const char* step,
                             std::error_code error);

    const std::string& path() const { return m_path; }
    bool isModified() const { return m_modified; }

    /// Lets save hand the file to the file system without waiting for the disk (save2 always
    /// waits). For small files rewritten very often whose loss in a power failure does no harm.
    void setSaveWithoutDiskFlush(bool withoutFlush) { m_saveWithoutDiskFlush = withoutFlush; }
    /// Destroying the store then leaves its file alone, changed or not.
    void setNoSaveOnDestroy() { m_noSaveOnDestroy = true; }

private:
    class IniRecordReader;
    enum class KeyPattern { File, Text };

    SectionData* findSection(const std::string& name) const;
    /// Appends a section; a section of the same name already there stays the one found.
    SectionData* addSection(const std::string& name);
    void parseLines(std::istream& in, KeyPattern pattern, bool dropCarriageReturns);
    /// The common start of the saves: a result when there is nothing to write, else nothing.
    std::optional<bool> prepareSave(const char* path, LogWriter* logger);
    bool writeFile(int retries, int waitMs);
    /// Every section and the store count as saved.
    void markSaved();
    bool writeAttempt(LogWriter* logger, const std::string& text, bool hadFile);
    bool saveToTable(DBAccess& db, const std::string& table, int retryCount, int retryWait);

    std::string m_path;
    std::string m_trailingText;
    std::vector<std::unique_ptr<SectionData>> m_sections;         ///< in file order, for saving
    std::unordered_map<std::string, SectionData*> m_sectionIndex; ///< the first section of each name
    std::set<std::string> m_removedSections;
    bool m_modified = false;
    bool m_fromTable = false;
    bool m_safeSaveTarget = false;
    bool m_saveWithoutDiskFlush = false;
    bool m_noSaveOnDestroy = false;
};
