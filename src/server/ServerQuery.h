#pragma once

// What the server queries share: the failure boxes, the wait cursor around a request and the
// checks of values that travel in a request without percent-encoding.

#include <string>

class ZubHandler;
class ZubRequester;

namespace serverquery {

/// Shows message 948 ("not connected server"); false, for the caller to return.
bool reportNoRequester();
/// Sends the request with the wait cursor shown. A failure shows message 953 followed by the
/// exception's text and answers false.
bool requestOrReport(ZubRequester& requester, const std::string& function, const std::string& params,
                     ZubHandler& handler);
/// The same without a box or cursor: false on failure.
bool requestQuietly(ZubRequester& requester, const std::string& function, const std::string& params,
                    ZubHandler& handler);

/// A UID as DICOM writes it: digits and dots, 1 to 64 characters.
bool isUid(const std::string& value);
/// A value placed raw in a request: no character that would end or add a parameter or change
/// how the server decodes it ("&", "=", "%", "+") and no control character.
bool isRawValue(const std::string& value);
/// A value that may be empty or else is decimal digits only.
bool isDigitsOrEmpty(const std::string& value);
/// Logs a refused value at level 3 (when the requester has a log) and answers false: the value
/// is never sent.
bool refuseValue(const ZubRequester& requester, const std::string& what, const std::string& value);

} // namespace serverquery
