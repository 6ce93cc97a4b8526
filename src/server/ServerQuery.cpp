/*
 * Turns a server request into a plain bool for the callers, either silently or with a message box,
 * and tests values before they go into a parameter string. Only exceptions derived from
 * std::exception become false; others pass through. The value tests have no side effects, so a
 * caller that gets false from one hands the value to refuseValue, which logs it and supplies the
 * false to return.
 */
#include "server/ServerQuery.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "core/desktop/CursorStack.h"
#include "core/files/LogWriter.h"
#include "platform/base/MessageBox.h"
#include "server/ServerMessages.h"
#include "server/ZubRequester.h"

namespace serverquery {

bool reportNoRequester() {
    platform::messageBox(serverMessage(kMsgServerNotConfigured), {}, platform::kMbOk);
    return false;
}

bool requestQuietly(ZubRequester& requester, const std::string& function, const std::string& params,
                    ZubHandler& handler) {
    try {
        requester.request(function, params, handler, -1);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool requestOrReport(ZubRequester& requester, const std::string& function, const std::string& params,
                     ZubHandler& handler) {
    std::string failure;
    {
        // The inner block ends the wait cursor before the message box opens. The exception's text
        // is copied to failure because e is gone by then.
        ScopedCursor wait(CursorStack::kWait);
        try {
            requester.request(function, params, handler, -1);
            return true;
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    platform::messageBox(serverMessage(kMsgSearchFailed) + failure, {}, platform::kMbOk);
    return false;
}

bool isUid(const std::string& value) {
    return !value.empty() && value.size() <= 64 &&
           std::all_of(value.begin(), value.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

bool isRawValue(const std::string& value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        // Without the cast, a byte of 0x80 or above would be negative where char is signed, count
        // as below 0x20 and get UTF-8 text refused.
        const auto byte = static_cast<unsigned char>(c);
        return c == '&' || c == '=' || c == '%' || c == '+' || byte < 0x20 || byte == 0x7F;
    });
}

bool isDigitsOrEmpty(const std::string& value) {
    return std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool refuseValue(const ZubRequester& requester, const std::string& what, const std::string& value) {
    if (LogWriter* log = requester.getLogger())
        log->write(LOG_ERROR, "refused " + what + " [" + value + "]: not sent to the server");
    return false;
}

} // namespace serverquery
