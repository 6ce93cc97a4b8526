/*
 * Gathers a row by column name, which is why it overrides onColumn() and not setColumn().
 */
#include "core/db/DBMapResultReader.h"

void DBMapResultReader::onColumn(const std::string& name, int index, const std::string& value) {
    m_row[name.empty() ? "column_" + std::to_string(index) : name] = value;
}

void DBMapResultReader::onRowEnd() {
    m_target->push_back(std::move(m_row));
    // A moved-from map has unspecified contents; stale columns must not reach the next row.
    m_row.clear();
}
