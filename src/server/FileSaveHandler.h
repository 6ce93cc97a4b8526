#pragma once

#include <memory>
#include <string>

#include "server/ZubHandler.h"

namespace platform {
class SafeFileWriter;
}

/// Writes an answer to a file: raw, the whole answer as it comes; otherwise the non-empty fields
/// of the record stream, one after another, into one file per answer. The bytes go through the
/// safe writer (a private temporary file renamed over the target once the answer is complete), so
/// a failed answer leaves the target as it was; a file that cannot be written raises
/// ZubReadException with the system's text.
class FileSaveHandler : public ZubHandler {
public:
    FileSaveHandler(std::string path, bool raw);
    ~FileSaveHandler() override;
    void parse(ZubStream& stream) override;
    void onField(ZubStream& stream, std::int32_t length) override;

    /// Whether the answer produced the file.
    bool isWritten() const { return m_written; }

private:
    void write(ZubStream& stream, std::uint64_t length);
    /// Everything the stream still holds.
    void writeRest(ZubStream& stream);

    bool m_raw;
    std::string m_path;
    std::unique_ptr<platform::SafeFileWriter> m_file; // open while an answer is read
    bool m_hasBytes = false;
    bool m_written = false;
};
