#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Finds the part delimiters ("\r\n--<boundary>") of a multipart answer while it arrives piece by
/// piece, each piece scanned while it is still in the cache, so that splitting the answer later
/// checks the places found instead of searching hundreds of megabytes a second time. A delimiter
/// cut across two pieces is found from the last bytes of the earlier one, which it keeps.
class MultipartDelimiterFinder {
public:
    /// Starts over for an answer with this boundary; an empty boundary finds nothing.
    void start(const std::string& boundary);
    /// Forgets the answer: nothing is found until the next start.
    void reset() { start({}); }
    /// Scans the next piece of the answer; with copyTo, also copies the piece there in the same
    /// pass (copying it whether or not a boundary was given).
    void feed(const char* bytes, std::size_t count, char* copyTo = nullptr);

    /// True when the places found are those of every delimiter of the answer of this boundary and
    /// length: the whole answer went through feed since start.
    bool covers(const std::string& boundary, std::size_t length) const;
    /// The offset of every delimiter found, ascending; overlapping ones all count, as a search
    /// from each offset would find them.
    const std::vector<std::size_t>& offsets() const { return m_offsets; }

private:
    /// Delimiters that start in the kept tail and end in the piece.
    void findAcross(const char* bytes, std::size_t count);
    /// Delimiters that lie wholly inside the piece; returns how many of its first bytes were
    /// copied to copyTo on the way (none without copyTo).
    std::size_t findWithin(const char* bytes, std::size_t count, char* copyTo);
    void keepTail(const char* bytes, std::size_t count);
#if defined(__x86_64__)
    /// Scans the starts below starts in blocks, 64 (AVX2) or 16 (SSE2) at a time, copying each
    /// block's bytes when copyTo is given; returns where the blocks end, for the byte-wise rest.
    std::size_t scanWide(const char* bytes, std::size_t starts, char* copyTo);
    std::size_t scanNarrow(const char* bytes, std::size_t starts, char* copyTo);
    /// Records the delimiters among the candidate starts (bit i: the start at + i).
    void confirm(std::uint64_t candidates, const char* bytes, std::size_t at);
#endif

    std::string m_boundary;
    std::string m_delimiter;
    /// The last delimiter length - 1 bytes fed (fewer near the start).
    std::string m_tail;
    std::vector<std::size_t> m_offsets;
    std::size_t m_fed = 0;
};
