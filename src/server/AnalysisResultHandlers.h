#pragma once

#include <string>
#include <vector>

#include "records/rows/FatInfo.h"
#include "server/RowRecordHandler.h"
#include "server/ZubHandler.h"

/// Keeps "<SOP Instance UID>,<frame>" of every annotation validity row whose number (field 2)
/// is not 0; rows have at most 5 fields.
class AnnotationVaridResultHandler : public ZubHandler {
public:
    explicit AnnotationVaridResultHandler(std::vector<std::string>& target) : m_target(target) {}
    void onRowBegin() override;
    void onField(ZubStream& stream, std::int32_t length) override;
    void onRowEnd() override;

private:
    int m_column = 0;
    std::string m_fields[3];
    std::vector<std::string>& m_target;
};

/// Reads fat-analysis result rows (at most 13 fields) into new records the caller owns.
class FatResultHandler : public RowRecordHandler<FatInfo, std::vector<FatInfo*>> {
public:
    explicit FatResultHandler(std::vector<FatInfo*>& target) : RowRecordHandler(&target, 12) {}
};
