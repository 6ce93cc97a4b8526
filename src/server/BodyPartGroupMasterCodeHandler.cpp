/*
 * Gathers the first two fields of a row and passes them to the sink at the row's end; resetting at
 * each row start keeps a short row from repeating the previous name.
 */
#include "server/BodyPartGroupMasterCodeHandler.h"

#include "server/BodyPartCodeMaster.h"

void BodyPartGroupMasterCodeHandler::onRowBegin() {
    m_field = 0;
    m_code = 0;
    m_name.clear();
    m_complete = false;
}

void BodyPartGroupMasterCodeHandler::onField(ZubStream& stream, std::int32_t length) {
    const std::string text = readText(stream, length);
    if (m_field == 0) {
        m_code = BodyPartCodeMaster::codeOfText(text);
    } else if (m_field == 1) {
        m_name = text;
        m_complete = true;
    }
    ++m_field;
}

void BodyPartGroupMasterCodeHandler::onRowEnd() {
    if (m_complete)
        m_sink(m_master, m_code, m_name);
}
