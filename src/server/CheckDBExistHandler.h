#pragma once

#include <cstdint>

#include "server/ZubHandler.h"

/// Reads the answer of the table and column probes ("checkTableExist.sql",
/// "checkColumnExist.sql"): keeps the number of the last field (leading digits after blanks; 0
/// when none).
class CheckDBExistHandler : public ZubHandler {
public:
    void onField(ZubStream& stream, std::int32_t length) override;
    int value() const { return m_value; }

private:
    int m_value = 0;
};
