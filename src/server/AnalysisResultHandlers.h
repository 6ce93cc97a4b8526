#pragma once

#include <string>
#include <vector>

#include "records/rows/FatInfo.h"
#include "server/RowRecordHandler.h"
#include "server/ZubHandler.h"

/// Reads the answer of "SelectAntValid3.sql" into image keys: "<SOP Instance UID>,<frame>" of
/// each row whose validity (column 2) is not "0". A row has at most five columns; the UID, the
/// frame and the validity last from row to row until a column sets them again. A column longer
/// than kMaxColumnLength or a sixth column ends the reading with ZubReadException; the keys
/// collected until then stay in the list.
class AnnotationVaridResultHandler : public ZubHandler {
public:
    /// The longest column the handler takes (a UID, a frame number or a flag).
    static constexpr std::int32_t kMaxColumnLength = 1024;

    /// Appends to the list, which stays the caller's.
    explicit AnnotationVaridResultHandler(std::vector<std::string>& output) : m_output(output) {}
    void onRowBegin() override;
    void onField(ZubStream& stream, std::int32_t length) override;
    void onRowEnd() override;

    int getRowCount() const { return m_rowCount; }

private:
    std::string m_text;
    int m_columnIndex = 0;
    int m_rowCount = 0;
    std::string m_imageUid;
    std::string m_frameNumber;
    bool m_valid = false;
    std::vector<std::string>& m_output;
};

/// Reads fat-analysis result rows (at most 13 fields) into new records the caller owns.
class FatResultHandler : public RowRecordHandler<FatInfo, std::vector<FatInfo*>> {
public:
    explicit FatResultHandler(std::vector<FatInfo*>& target) : RowRecordHandler(&target, 12) {}
};
