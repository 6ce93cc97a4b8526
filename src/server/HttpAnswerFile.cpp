#include "server/HttpAnswerFile.h"

#include "core/streams/ZubStream.h"
#include "platform/net/HttpConnection.h"
#include "server/AnswerBounds.h"

// A broken transfer surfaces as platform::net::HttpError, which the requester treats as a
// network failure of the request.
std::size_t HttpAnswerFile::read(void* buffer, std::size_t count) {
    const std::size_t got = m_response.read(buffer, count);
    m_received += got;
    if (m_limit > 0 && m_received > m_limit)
        throw ZubReadException(answer_bounds::bytesPassed(m_limit));
    return got;
}

void HttpAnswerFile::write(const void*, std::size_t) {
    throw ZubFileException("an HTTP answer cannot be written");
}

std::uint64_t HttpAnswerFile::seek(std::int64_t offset, int origin) {
    // Only a no-op seek is possible on an answer that is read as it arrives.
    if ((origin == 1 || origin == 2) && offset == 0)
        return m_received;
    if (origin == 0 && static_cast<std::uint64_t>(offset) == m_received)
        return m_received;
    throw ZubFileException("an HTTP answer is read forward only");
}
