/*
 * Default callbacks that pass each value on to a simpler one, ending in functions that do nothing,
 * so a reader overrides just the level it needs. Both onColumn() and setRowTexts() end in
 * setColumn() unless a step between is overridden.
 */
#include "core/db/DBResultReader.h"

DBResultReader::~DBResultReader() = default;

void DBResultReader::onNamedColumn(const std::string&, int index, const unsigned char* data, int length) {
    setNamedColumn(index, data, length);
}

// Long binary values are dropped unless a reader overrides this or onNamedColumn().
void DBResultReader::setNamedColumn(int, const unsigned char*, int) {}

void DBResultReader::onColumn(const std::string&, int index, const std::string& value) {
    setColumn(index, value);
}

void DBResultReader::setColumn(int, const std::string&) {}

bool DBResultReader::takesTextViews() const {
    return false;
}

void DBResultReader::setRowTexts(std::span<const std::string_view> values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        setColumnText(static_cast<int>(i), values[i]);
    }
}

void DBResultReader::setColumnText(int index, std::string_view value) {
    // The copy lets a reader that knows only setColumn() keep the text after the views expire.
    setColumn(index, std::string(value));
}

void DBResultReader::onGroupListBegin(const DBGroupDefinition&) {}

void DBResultReader::onGroupListEnd(const DBGroupDefinition&) {}

void DBResultReader::onGroupBegin(const DBGroupDefinition&) {}

void DBResultReader::onGroupEnd(const DBGroupDefinition&) {}
