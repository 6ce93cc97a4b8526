/*
 * Builds one LoginInfo per row: onRowBegin starts the record and onField fills it, with m_column
 * telling which field comes next.
 */
#include "appbase/UserInfoResultHandler.h"

#include <memory>

#include "appbase/LoginInfo.h"
#include "server/CommonDB.h"

void UserInfoResultHandler::onRowBegin() {
    auto record = std::make_unique<LoginInfo>(nullptr, nullptr);
    m_current = record.get();
    m_list.push_back(record.release());
    m_column = 0;
}

void UserInfoResultHandler::onField(ZubStream& stream, std::int32_t length) {
    const std::string value = readText(stream, length);
    // Tested after readText, so an ignored field has still been read from the stream.
    if (!m_current)
        return;
    const bool nameFirst = util::isCommonDBNoReportLogin();
    if (m_column == 0) {
        m_current->userId = value;
    } else if (m_column == 1 || m_column == 2) {
        // With nameFirst false, column 1 gives true == false, the password, and column 2 gives
        // false == false, the name; nameFirst true swaps them.
        const bool isName = (m_column == 1) == nameFirst;
        (isName ? m_current->userName : m_current->password) = value;
        m_current->modified = true;
    }
    ++m_column;
}
