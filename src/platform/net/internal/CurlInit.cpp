/*
 * Runs libcurl's global set-up under a once flag, so concurrent first callers wait for it.
 */
#include "platform/net/internal/CurlInit.h"

#include <curl/curl.h>

#include <mutex>

namespace platform::net {

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace platform::net
