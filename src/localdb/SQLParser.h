#pragma once

#include <exception>
#include <string>
#include <vector>

/// Reads SQL script files: block comments removed, statements split at the semicolons that
/// lie outside string literals, blank lines dropped.
class SQLParser {
public:
    /// The error of the script reader.
    class SQLParseException : public std::exception {
    public:
        explicit SQLParseException(std::string message) : m_message(std::move(message)) {}
        const char* what() const noexcept override { return m_message.c_str(); }

    private:
        std::string m_message;
    };

    /// The statements of the file folder + fileName (folder ends with a separator), in file
    /// order, without their semicolons. Throws SQLParseException when it cannot be read.
    static std::vector<std::string> parseFile(const char* folder, const char* fileName);
    /// The text without its /* */ comments; an unclosed comment drops the rest.
    static std::string removeBlockComments(const std::string& text);
    /// The non-empty statements of the text.
    static std::vector<std::string> splitStatements(const std::string& text);
    /// The statement without blank lines, except those inside a string literal.
    static std::string removeBlankLines(const std::string& statement);
};
