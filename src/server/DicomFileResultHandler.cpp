/*
 * Feeds the field to the target, a negative length as 0; a failed read throws its last error.
 */
#include "server/DicomFileResultHandler.h"

#include "dicom/SFDicomFile.h"

void DicomFileResultHandler::onField(ZubStream& stream, std::int32_t length) {
    if (!m_target->read(stream, static_cast<std::uint64_t>(length < 0 ? 0 : length), m_headerOnly, nullptr,
                        m_logger, nullptr))
        throw ZubReadException(m_target->getLastError());
}
