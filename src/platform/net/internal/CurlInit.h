#pragma once

namespace platform::net {

/// Initialises libcurl once per process, before the first handle of any protocol.
void initCurlOnce();

} // namespace platform::net
