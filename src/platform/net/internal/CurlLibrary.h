#pragma once

#include <curl/curl.h>

#include <string>

namespace platform::net {

/// The entries of libcurl this layer calls. The library (with the thirty-odd libraries under it)
/// is opened at the first transfer, not by the program's loader, so that a start that makes no
/// transfer maps none of them.
struct CurlLibrary {
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_reset) easy_reset;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_easy_escape) easy_escape;
    decltype(&curl_free) free;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_share_init) share_init;
    decltype(&curl_share_setopt) share_setopt;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_poll) multi_poll;
};

/// libcurl, opened and initialised once on first use. When it cannot be opened every entry
/// fails as libcurl does without memory (null handles, CURLE_FAILED_INIT) and curlLoadError says
/// why.
const CurlLibrary& libcurl();
/// Why libcurl could not be opened; empty when it was.
const std::string& curlLoadError();

} // namespace platform::net
