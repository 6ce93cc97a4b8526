#pragma once

// A downloaded answer for the record stream's checks and tests.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/streams/ZubFile.h"

namespace fuzzharness {

/// A download that hands over at most `step` bytes per read, as a slow network does: records,
/// lengths and a reader's read-ahead arrive cut at every place.
class TrickleFile : public ZubFile {
public:
    TrickleFile(const std::string& bytes, std::size_t step) : m_bytes(bytes), m_step(step) {}
    std::size_t read(void* buffer, std::size_t count) override {
        const std::size_t n = std::min({count, m_step, m_bytes.size() - m_at});
        m_bytes.copy(static_cast<char*>(buffer), n, m_at);
        m_at += n;
        return n;
    }
    void write(const void*, std::size_t) override {}
    std::uint64_t getLength() override { return m_at; }
    std::uint64_t getPosition() override { return m_at; }
    std::uint64_t seek(std::int64_t, int) override { return m_at; }

private:
    std::string m_bytes;
    std::size_t m_step;
    std::size_t m_at = 0;
};

} // namespace fuzzharness
