#pragma once

#include <cstdint>
#include <string>

#include "server/ZubHandler.h"

/// Reads the rows of "selectBodyPartCodeMaster.sql": code, name. A row that reached its name
/// field goes to the sink at its row end, with the code read as BodyPartCodeMaster::codeOfText
/// reads it.
class BodyPartGroupMasterCodeHandler : public ZubHandler {
public:
    using Sink = void (*)(void* master, std::int32_t code, const std::string& name);
    BodyPartGroupMasterCodeHandler(Sink sink, void* master) : m_sink(sink), m_master(master) {}

    void onRowBegin() override;
    void onField(ZubStream& stream, std::int32_t length) override;
    void onRowEnd() override;

private:
    Sink m_sink;
    void* m_master;
    int m_field = 0;
    std::int32_t m_code = 0;
    std::string m_name;
    bool m_complete = false;
};
