#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/system/DataBuffer.h"
#include "records/rows/TreeItem.h"
#include "server/ZubHandler.h"

class ZubRequester;

namespace dialogs {

/// One row of an image server's operation log: ten text columns (time stamp, patient ID and
/// name, study date, modality, operator, terminal, operation, details, server name) and the
/// details once more for the viewer's detail box.
class LogData : public TreeItem {
public:
    static constexpr unsigned kColumns = 10;
    enum Column : int {
        kDateTime = 0,
        kPatientId,
        kPatientName,
        kStudyDate,
        kModality,
        kUser,
        kPlace,
        kAction,
        kNote,
        kServerName,
    };

    LogData() : TreeItem(kColumns) {}
    int getKind() const override { return -1; }

    std::string detail;
};

/// Turns the answer rows of a log query into LogData records appended to the caller's vector:
/// nine fields a row, a tenth naming the server; more is an error ("too much column"). The
/// server's display name fills the last column until a tenth field replaces it.
class LogDataHandler : public ZubHandler {
public:
    LogDataHandler(std::vector<LogData*>& rows, const ZubRequester* requester);
    ~LogDataHandler() override;
    LogDataHandler(const LogDataHandler&) = delete;
    LogDataHandler& operator=(const LogDataHandler&) = delete;

    void onResultBegin() override;
    void onRowBegin() override { m_fieldIndex = 0; }
    /// The field's bytes arrive whole before this is called, so the buffer never grows by a
    /// length the answer only claims.
    void onFieldBytes(std::string_view bytes) override;
    void onField(ZubStream& stream, std::int32_t length) override;
    void onRowEnd() override;

    int rowCount() const { return m_rowCount; }

private:
    void store(const std::string& text);

    util::DataBuffer<char> m_field;
    int m_fieldIndex = 0;
    int m_rowCount = 0;
    const ZubRequester* m_requester;
    LogData* m_pending = nullptr;
    std::vector<LogData*>& m_rows;
};

} // namespace dialogs
