#pragma once

#include <string>

namespace platform {

/// The calling thread's last system error code (errno).
int lastError();
/// Sets the calling thread's last system error code.
void setLastError(int code);
/// The system's text for an error code, "" for 0.
std::string errorText(int code);

}  // namespace platform
