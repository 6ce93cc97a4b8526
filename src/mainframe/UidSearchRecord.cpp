/*
 * Reads a study request out of the raw bytes of an interprocess message and turns it into a WHERE
 * condition. read cuts the record into its slots with slotText, searchable tells whether it can be
 * asked for, and localWhere or serverWhere then builds the condition. A study UID takes
 * precedence; the accession number counts only without one.
 */
#include "mainframe/UidSearchRecord.h"

#include <algorithm>
#include <cstring>

#include "platform/db/SqlLiteral.h"
#include "platform/ipc/Window.h"

namespace {

// Three UID slots of 65 bytes, 64 characters and a zero, end at 195; the accession slot of 129
// bytes ends at 324, where the viewer text begins.
constexpr std::size_t kUidSlot = 65;
constexpr std::size_t kAccessionOffset = 195;
constexpr std::size_t kAccessionSlot = 129;
constexpr std::size_t kViewerTextOffset = 324;
constexpr std::size_t kUidMaxLength = 64;

/// The zero-terminated text of a slot, read only inside the bytes that arrived.
std::string slotText(const platform::ipc::CopyData& data, std::size_t offset, std::size_t length) {
    if (data.lpData == nullptr || offset >= data.cbData) {
        return {};
    }
    const char* start = static_cast<const char*>(data.lpData) + offset;
    // With 100 bytes arrived, the series slot at 65 is read for 35 bytes at most.
    const std::size_t available = std::min<std::size_t>(length, data.cbData - offset);
    return std::string(start, strnlen(start, available));
}

bool isUid(const std::string& text) {
    return !text.empty() && text.size() <= kUidMaxLength &&
           text.find_first_not_of("0123456789.") == std::string::npos;
}

} // namespace

UidSearchRecord UidSearchRecord::read(const platform::ipc::CopyData& data) {
    UidSearchRecord record;
    record.studyUid = slotText(data, 0, kUidSlot);
    record.seriesUid = slotText(data, kUidSlot, kUidSlot);
    record.sopUid = slotText(data, 2 * kUidSlot, kUidSlot);
    record.accession = slotText(data, kAccessionOffset, kAccessionSlot);
    // The length is only an upper bound; slotText limits it to the bytes behind the offset.
    record.viewerText = slotText(data, kViewerTextOffset, data.cbData);
    return record;
}

bool UidSearchRecord::searchable() const {
    // A study UID is digits and dots; anything else could only fail or change the query.
    return byUid() ? isUid(studyUid) : !accession.empty();
}

std::string UidSearchRecord::localWhere() const {
    return byUid() ? "Study_Instance_UID=" + platform::db::stringLiteral(studyUid)
                   : "Accession_Number=" + platform::db::stringLiteral(accession);
}

std::string UidSearchRecord::serverWhere() const {
    return byUid() ? " AND StudyInfo.Study_Instance_UID=" + platform::db::stringLiteral(studyUid)
                   : " AND BaseInfo.Accession_Number=" + platform::db::stringLiteral(accession);
}

std::string copyDataText(const platform::ipc::CopyData& data) {
    return slotText(data, 0, data.cbData);
}

std::string refreshedStudyUid(const platform::ipc::CopyData& data) {
    return slotText(data, kUidSlot, kUidMaxLength);
}
