#include "server/AnalysisResultHandlers.h"

#include "core/streams/ZubStream.h"

namespace {
/// Columns 3 and 4 are read and ignored; a sixth column is refused.
constexpr int kColumnLimit = 5;
enum Column { kImageUid = 0, kFrameNumber = 1, kValidity = 2 };
} // namespace

void AnnotationVaridResultHandler::onRowBegin() {
    m_columnIndex = 0;
}

void AnnotationVaridResultHandler::onField(ZubStream& stream, std::int32_t length) {
    // Refused before anything is read or sized by what the server claims.
    if (m_columnIndex >= kColumnLimit || length > kMaxColumnLength)
        throw ZubReadException("");
    m_text = readText(stream, length);
    m_text.erase(m_text.find_last_not_of(' ') + 1);
    switch (m_columnIndex) {
    case kImageUid:
        m_imageUid = m_text;
        break;
    case kFrameNumber:
        m_frameNumber = m_text;
        break;
    case kValidity:
        m_valid = m_text != "0";
        break;
    default:
        break;
    }
    ++m_columnIndex;
}

void AnnotationVaridResultHandler::onRowEnd() {
    if (m_valid)
        m_output.push_back(m_imageUid + "," + m_frameNumber);
    ++m_rowCount;
}
