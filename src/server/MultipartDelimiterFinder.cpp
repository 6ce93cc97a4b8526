/*
 * Finds multipart delimiters in a body that arrives in pieces, and can copy each piece in the same
 * pass. start sets the boundary and clears the state. feed then searches the join with the earlier
 * bytes, searches the piece itself, and keeps its last bytes for the next join. Offsets count from
 * the first byte fed since start and are recorded in ascending order; covers tells whether they
 * belong to a body of the given boundary and length.
 */
#include "server/MultipartDelimiterFinder.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/os/CpuFeatures.h"

namespace {

// What comes before the boundary in every delimiter after the first line of the body.
constexpr const char* kDelimiterLead = "\r\n--";

} // namespace

void MultipartDelimiterFinder::start(const std::string& boundary) {
    m_boundary = boundary;
    // Boundary "abc" gives CR LF "--abc", 7 bytes. An empty boundary leaves the delimiter empty,
    // which switches the search off: feed then just copies and counts.
    m_delimiter = boundary.empty() ? std::string() : kDelimiterLead + boundary;
    m_tail.clear();
    m_offsets.clear();
    m_fed = 0;
}

void MultipartDelimiterFinder::feed(const char* bytes, std::size_t count, char* copyTo) {
    std::size_t copied = 0;
    if (!m_delimiter.empty() && count > 0) {
        // The order matters: this needs the tail of the earlier pieces, which keepTail replaces,
        // and both searches need m_fed to be still the offset of this piece's first byte.
        findAcross(bytes, count);
        copied = findWithin(bytes, count, copyTo);
        keepTail(bytes, count);
    }
    // The search copies whole vector blocks only. The rest is copied here, or the entire piece
    // when nothing was searched.
    if (copyTo != nullptr && copied < count)
        std::memcpy(copyTo + copied, bytes + copied, count - copied);
    m_fed += count;
}

bool MultipartDelimiterFinder::covers(const std::string& boundary, std::size_t length) const {
    return !m_delimiter.empty() && boundary == m_boundary && length == m_fed;
}

void MultipartDelimiterFinder::findAcross(const char* bytes, std::size_t count) {
    const std::size_t n = m_delimiter.size();
    // The tail holds the last bytes before this piece, so it ends at offset m_fed.
    const std::size_t tailStart = m_fed - m_tail.size();
    const char* const tail = m_tail.data();
    const char* const tailEnd = tail + m_tail.size();
    // A delimiter that starts in the tail ends past it (the tail is shorter than a delimiter), so
    // none of these was found before. One that also ends past this piece is found with the next.
    for (const char* at = tail; (at = static_cast<const char*>(std::memchr(
                                     at, m_delimiter[0], static_cast<std::size_t>(tailEnd - at))));
         ++at) {
        const auto inTail = static_cast<std::size_t>(tailEnd - at);
        // With a 7-byte delimiter and 3 bytes of it in the tail, the piece must supply the other
        // 4. If it has just 2, the length test fails first and the comparison does not read past
        // the piece.
        if (n - inTail <= count && std::memcmp(at, m_delimiter.data(), inTail) == 0 &&
            std::memcmp(bytes, m_delimiter.data() + inTail, n - inTail) == 0)
            m_offsets.push_back(tailStart + static_cast<std::size_t>(at - tail));
    }
}

std::size_t MultipartDelimiterFinder::findWithin(const char* bytes, std::size_t count, char* copyTo) {
    const std::size_t n = m_delimiter.size();
    // Returning 0 tells feed that nothing was copied yet.
    if (count < n)
        return 0;
    // Starting positions at which a whole delimiter still fits: 100 bytes and a 7-byte delimiter
    // give 94, from 0 to 93.
    const std::size_t starts = count - n + 1;
    std::size_t at = 0;
#if defined(__x86_64__)
    static const bool wide = platform::cpuHasAvx2();
    at = wide ? scanWide(bytes, starts, copyTo) : scanNarrow(bytes, starts, copyTo);
#endif
    const std::size_t copied = at;
    const char* const d = m_delimiter.data();
    // Takes the starts left over by the vector blocks; on other processors it takes them all.
    for (; at < starts; ++at)
        if (bytes[at] == d[0] && std::memcmp(bytes + at, d, n) == 0)
            m_offsets.push_back(m_fed + at);
    return copied;
}

#if defined(__x86_64__)
void MultipartDelimiterFinder::confirm(std::uint64_t candidates, const char* bytes, std::size_t at) {
    const std::size_t n = m_delimiter.size();
    while (candidates != 0) {
        // Bit i stands for the start at + i. With at 64 and bits 3 and 5 set, the loop tests 67
        // and then 69.
        const std::size_t hit = at + static_cast<std::size_t>(__builtin_ctzll(candidates));
        // The first two bytes already matched, so they are skipped. The delimiter has at least 5
        // bytes (the lead and one of the boundary), which keeps n - 2 positive.
        if (std::memcmp(bytes + hit + 2, m_delimiter.data() + 2, n - 2) == 0)
            m_offsets.push_back(m_fed + hit);
        // Clears the lowest set bit, which ends the loop after one pass per candidate.
        candidates &= candidates - 1;
    }
}

// Candidates are starts whose first two bytes (CR LF) and last byte match: part data (pixels)
// almost never passes all three, so the bytes between are rarely compared. The blocks loaded for
// the first bytes are the copy's, so copying and finding read the piece once.
__attribute__((target("avx2"))) std::size_t
MultipartDelimiterFinder::scanWide(const char* bytes, std::size_t starts, char* copyTo) {
    const std::size_t n = m_delimiter.size();
    const __m256i cr = _mm256_set1_epi8(m_delimiter[0]);
    const __m256i lf = _mm256_set1_epi8(m_delimiter[1]);
    const __m256i last = _mm256_set1_epi8(m_delimiter[n - 1]);
    std::uint64_t found[2];
    std::size_t at = 0;
    // This bound keeps the furthest load inside the piece: the block for the last bytes ends at at
    // + 64 + n - 1, which is at most starts + n - 1, the piece's length.
    for (; at + 64 <= starts; at += 64) {
        for (std::size_t half = 0; half < 2; ++half) {
            const char* p = bytes + at + 32 * half;
            const __m256i heads = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            if (copyTo != nullptr)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(copyTo + at + 32 * half), heads);
            const __m256i seconds = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
            const __m256i ends = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + n - 1));
            const __m256i hits = _mm256_and_si256(
                _mm256_and_si256(_mm256_cmpeq_epi8(heads, cr), _mm256_cmpeq_epi8(seconds, lf)),
                _mm256_cmpeq_epi8(ends, last));
            // The mask comes back as a signed int. Going through 32 unsigned bits stops a hit in
            // byte 31 from spreading into the upper half when it is widened.
            found[half] = static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
        }
        // The second half's hits move to bits 32 to 63, so that one number covers the 64 starts in
        // order.
        if (const std::uint64_t both = found[0] | found[1] << 32)
            confirm(both, bytes, at);
    }
    return at;
}

std::size_t MultipartDelimiterFinder::scanNarrow(const char* bytes, std::size_t starts, char* copyTo) {
    const std::size_t n = m_delimiter.size();
    const __m128i cr = _mm_set1_epi8(m_delimiter[0]);
    const __m128i lf = _mm_set1_epi8(m_delimiter[1]);
    const __m128i last = _mm_set1_epi8(m_delimiter[n - 1]);
    const auto load = [](const char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    std::size_t at = 0;
    // The same bound as in scanWide with blocks of 16: the furthest load ends at or before the end
    // of the piece.
    for (; at + 16 <= starts; at += 16) {
        const char* p = bytes + at;
        const __m128i heads = load(p);
        if (copyTo != nullptr)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(copyTo + at), heads);
        const __m128i hits =
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(heads, cr), _mm_cmpeq_epi8(load(p + 1), lf)),
                          _mm_cmpeq_epi8(load(p + n - 1), last));
        if (const auto found = static_cast<std::uint32_t>(_mm_movemask_epi8(hits)))
            confirm(found, bytes, at);
    }
    return at;
}
#endif

void MultipartDelimiterFinder::keepTail(const char* bytes, std::size_t count) {
    // One byte less than a delimiter is the longest beginning that can still be incomplete.
    // Keeping a whole delimiter would let the next feed find it a second time.
    const std::size_t keep = m_delimiter.size() - 1;
    if (count >= keep) {
        m_tail.assign(bytes + count - keep, keep);
        return;
    }
    // A short piece extends the old tail, so a delimiter spread over several pieces is still
    // found. With 6 bytes to keep, a tail of 6 and a piece of 2 make 8, and the oldest 2 are
    // dropped.
    m_tail.append(bytes, count);
    if (m_tail.size() > keep)
        m_tail.erase(0, m_tail.size() - keep);
}
