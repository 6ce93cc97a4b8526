#include "dialogs/LogData.h"

#include <algorithm>
#include <cstring>

#include "core/text/DateUtil.h"
#include "server/ServerMessages.h"
#include "server/ZubRequester.h"

namespace dialogs {

namespace {

/// The record stream's tag of a field record, named when one comes outside a row.
constexpr int kFieldRecordTag = 0x05;

} // namespace

LogDataHandler::LogDataHandler(std::vector<LogData*>& rows, const ZubRequester* requester)
    : m_requester(requester), m_rows(rows) {}

LogDataHandler::~LogDataHandler() {
    delete m_pending;
}

void LogDataHandler::onResultBegin() {
    delete m_pending;
    m_pending = nullptr;
}

void LogDataHandler::onField(ZubStream& stream, std::int32_t length) {
    // Read in pieces: the bytes must arrive before the buffer takes their size.
    std::string bytes;
    char piece[8192];
    for (std::int32_t left = length; left > 0;) {
        const auto count = static_cast<std::size_t>(std::min<std::int32_t>(left, sizeof piece));
        readBytes(stream, piece, count);
        bytes.append(piece, count);
        left -= static_cast<std::int32_t>(count);
    }
    onFieldBytes(bytes);
}

void LogDataHandler::onFieldBytes(std::string_view bytes) {
    if (m_fieldIndex >= static_cast<int>(LogData::kColumns))
        throwServerMessage(kMsgTooManyColumns);
    // The buffer only grows, and only to bytes that have arrived.
    if (m_field.getCount() < bytes.size() + 1)
        m_field.resize(bytes.size() + 1);
    std::memcpy(m_field.data(), bytes.data(), bytes.size());
    m_field.data()[bytes.size()] = '\0';
    if (m_fieldIndex == 0) {
        delete m_pending;
        m_pending = new LogData();
        if (m_requester != nullptr)
            m_pending->setValue(LogData::kServerName, m_requester->getName());
    } else if (m_pending == nullptr) {
        // A later field whose row has ended or was never begun: the answer is broken.
        throw ZubReadException(serverMessage(kMsgUnexpectedTag, kFieldRecordTag));
    }
    store(textOf(std::string_view(m_field.data(), bytes.size())));
    ++m_fieldIndex;
}

void LogDataHandler::store(const std::string& text) {
    switch (m_fieldIndex) {
    case LogData::kDateTime: {
        // Date and time split at the first blank; without one both are the whole text.
        const std::size_t blank = text.find(' ');
        const std::string date = blank == std::string::npos ? text : text.substr(0, blank);
        const std::string time = blank == std::string::npos ? text : text.substr(blank + 1);
        m_pending->setValue(LogData::kDateTime,
                            util::convertDate(date, true) + " " + util::convertTime(time, true));
        break;
    }
    case LogData::kStudyDate:
        m_pending->setValue(LogData::kStudyDate, util::convertDate(text, true));
        break;
    case LogData::kNote:
        m_pending->setValue(LogData::kNote, text);
        m_pending->detail = text;
        break;
    default:
        m_pending->setValue(m_fieldIndex, text);
        break;
    }
}

void LogDataHandler::onRowEnd() {
    if (m_pending == nullptr)
        return;
    m_rows.push_back(m_pending);
    m_pending = nullptr;
    ++m_rowCount;
}

} // namespace dialogs
