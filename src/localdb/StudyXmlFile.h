#pragma once

#include <memory>
#include <string>

namespace platform {
class SafeFileWriter;
}

/// The studies XML file ("index.xml") as the export writes it: Shift_JIS (code page 932) with
/// CR LF line ends, written through a temporary file that only commit() puts in place, so a
/// failed export leaves no half file. Lines are given as UTF-8; a character code page 932
/// cannot hold is written as a character reference, so nothing is lost.
class StudyXmlFile {
public:
    /// The declaration line.
    static constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"shift_jis\" ?>";

    /// Opens the temporary file beside path; throws platform::FileError.
    explicit StudyXmlFile(const std::string& path);
    ~StudyXmlFile();
    StudyXmlFile(const StudyXmlFile&) = delete;
    StudyXmlFile& operator=(const StudyXmlFile&) = delete;

    /// Writes the text and a line end; every LF of the text becomes CR LF, as a text file
    /// writes it. Throws platform::FileError.
    void writeLine(const std::string& utf8);
    /// Puts the complete file in place; throws platform::FileError.
    void commit();
    const std::string& path() const;

    /// The UTF-8 text in code page 932, with character references for what it cannot hold.
    static std::string toShiftJis(const std::string& utf8);

private:
    std::unique_ptr<platform::SafeFileWriter> m_writer;
    std::string m_buffer;
};
