#pragma once

#include <cstdint>
#include <vector>

#include "server/ZubHandler.h"

class LoginInfo;

/// Reads the "getUserInfo" answer: one new record per row, appended to the caller's list (the
/// caller owns and deletes them), column 0 the user ID and columns 1 and 2 the password and the
/// name in the order of the server's database mode (util::isCommonDBNoReportLogin); further
/// columns, and fields before the first row, are ignored.
class UserInfoResultHandler : public ZubHandler {
public:
    explicit UserInfoResultHandler(std::vector<LoginInfo*>& list) : m_list(list) {}

    void onRowBegin() override;
    void onField(ZubStream& stream, std::int32_t length) override;

private:
    std::vector<LoginInfo*>& m_list;
    LoginInfo* m_current = nullptr;
    int m_column = 0;
};
