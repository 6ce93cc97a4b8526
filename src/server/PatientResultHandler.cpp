/*
 * Stores the fields of link answers in the caller's vectors as they are read.
 */
#include "server/PatientResultHandler.h"

#include "records/study/PatientInfo.h"

void PatientRefHandler::onField(ZubStream& stream, std::int32_t length) {
    m_target.push_back(readText(stream, length));
}

void PatientRefInfoAllHandler::onField(ZubStream& stream, std::int32_t length) {
    // Read for columns past the second too, whose text is dropped, to move the stream on.
    std::string text = readText(stream, length);
    if (m_column == 0) {
        m_current = new PatientRefInfo;
        m_target.push_back(m_current);
        m_current->patientId = std::move(text);
    } else if (m_column == 1 && m_current) {
        m_current->groupId = std::move(text);
    }
    ++m_column;
}
