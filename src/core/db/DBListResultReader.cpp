/*
 * Gathers a row's texts in m_row and moves them to the target when the row ends.
 */
#include "core/db/DBListResultReader.h"

void DBListResultReader::setColumn(int, const std::string& value) {
    m_row.push_back(value); // columns arrive in order
}

void DBListResultReader::onRowEnd() {
    m_target->push_back(std::move(m_row));
    // A moved-from vector has unspecified contents, so it is emptied for the next row.
    m_row.clear();
}
