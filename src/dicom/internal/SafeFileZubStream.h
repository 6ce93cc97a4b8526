#pragma once

#include <vector>

#include "core/streams/ZubStream.h"
#include "platform/os/SafeFile.h"

namespace dicom_internal {

/// A write-only stream into a SafeFileWriter, buffered: the target file is replaced only when
/// commit() succeeds, so a failed save never destroys the old file.
class SafeFileZubStream : public ZubStream {
public:
    explicit SafeFileZubStream(const std::string& path) : ZubStream(false), m_writer(path) {}

    bool isSeekable() const override { return false; }
    std::size_t read(void*, std::size_t) override { return 0; }
    void write(const void* buffer, std::size_t count) override {
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        m_buffer.insert(m_buffer.end(), p, p + count);
        m_written += count;
        if (m_buffer.size() >= kFlushSize) {
            flush();
        }
    }
    std::uint64_t getLength() override { return m_written; }
    bool seek(std::int64_t, int) override { return false; }
    std::uint64_t getPosition() override { return m_written; }
    void setPosition(std::uint64_t) override {}

    /// Writes what is buffered, flushes to disk and renames over the target (throws FileError).
    void commit() {
        flush();
        m_writer.commit();
    }

private:
    void flush() {
        if (!m_buffer.empty()) {
            m_writer.write(m_buffer.data(), m_buffer.size());
            m_buffer.clear();
        }
    }

    static constexpr std::size_t kFlushSize = 1 << 20;
    platform::SafeFileWriter m_writer;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_written = 0;
};

} // namespace dicom_internal
