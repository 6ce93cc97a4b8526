/*
 * Reads each field off the stream, even one it then discards.
 */
#include "appbase/EncryptionHandler.h"

void EncryptionHandler::onField(ZubStream& stream, std::int32_t length) {
    const std::string value = readText(stream, length);
    if (!m_taken)
        m_answer = value;
    m_taken = true;
}
