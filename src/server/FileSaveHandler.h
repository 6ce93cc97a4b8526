#pragma once

#include <cstdio>
#include <string>

#include "server/ZubHandler.h"

/// Writes an answer to a file: raw, the whole answer as it comes; otherwise the non-empty fields
/// of the record stream, one after another, into one file per answer. The bytes go to a
/// temporary file beside the target that is renamed over it once the answer is complete, so a
/// failed answer leaves the target as it was; a file that cannot be written raises
/// ZubReadException with the system's text.
class FileSaveHandler : public ZubHandler {
public:
    FileSaveHandler(std::string path, bool raw) : m_raw(raw), m_path(std::move(path)) {}
    ~FileSaveHandler() override;
    void parse(ZubStream& stream) override;
    void onField(ZubStream& stream, std::int32_t length) override;

    /// Whether the answer produced the file.
    bool isWritten() const { return m_written; }

private:
    void open();
    void write(ZubStream& stream, std::uint64_t length);
    /// Everything the stream still holds.
    void writeRest(ZubStream& stream);
    void commit();
    void discard();
    [[noreturn]] void fail(const std::string& what);

    bool m_raw;
    std::string m_path;
    std::string m_tempPath;
    std::FILE* m_file = nullptr;
    bool m_hasBytes = false;
    bool m_written = false;
};
