#pragma once

#include "core/streams/ZubFile.h"

namespace platform::net {
class HttpResponse;
}

/// An HTTP answer as a forward-only file: its position and length are those of the bytes
/// received, so that a FileZubStream (mode 0) parses it as it arrives.
class HttpAnswerFile : public ZubFile {
public:
    /// limit: the most bytes the answer may bring (0: no bound); a read past it throws
    /// ZubReadException with the bound's text.
    explicit HttpAnswerFile(platform::net::HttpResponse& response, std::uint64_t limit = 0)
        : m_response(response), m_limit(limit) {}

    std::size_t read(void* buffer, std::size_t count) override;
    void write(const void* buffer, std::size_t count) override;
    std::uint64_t getLength() override { return m_received; }
    std::uint64_t getPosition() override { return m_received; }
    std::uint64_t seek(std::int64_t offset, int origin) override;

private:
    platform::net::HttpResponse& m_response;
    std::uint64_t m_received = 0;
    std::uint64_t m_limit;
};
