/*
 * Each field overwrites the stored number, so only the last one survives.
 */
#include "server/CheckDBExistHandler.h"

#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"

void CheckDBExistHandler::onField(ZubStream& stream, std::int32_t length) {
    m_value = util::readLeadingNumber<int>(util::trim(readText(stream, length)));
}
