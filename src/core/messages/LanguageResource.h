#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

/// The window texts of one interface language (dialog, menu and string resources), read from
/// a file below "lang/<code>/" of the program folder. The file is UTF-8 text: one entry a
/// line, the key, a tab and the text; "\n", "\r", "\t" and "\\" in a text stand for a line
/// feed, a carriage return, a tab and a backslash; lines that are empty or begin with '#' are
/// skipped.
class LanguageResource {
public:
    /// Why a file could not be loaded: the system error number (errno) and its text.
    struct LoadError {
        int code = 0;
        std::string text;
    };

    /// Reads and checks the whole file; null with the reason when it cannot be read or is not
    /// in the format above (a line without a tab or with an empty or repeated key, text that
    /// is not UTF-8).
    static std::unique_ptr<LanguageResource> load(const std::string& path, LoadError* error = nullptr);
    /// The same for a text already read whole; path only names where it came from.
    static std::unique_ptr<LanguageResource> parse(const std::string& path, std::string_view text,
                                                   LoadError* error = nullptr);

    /// The text of a key, or null when the file has none.
    const std::string* find(const std::string& key) const;

    const std::string& path() const { return m_path; }
    std::size_t size() const { return m_texts.size(); }

private:
    explicit LanguageResource(std::string path) : m_path(std::move(path)) {}

    std::string m_path;
    std::map<std::string, std::string, std::less<>> m_texts;
};
