#include "platform/net/internal/CurlLibrary.h"

#include "platform/os/DynamicLibrary.h"

namespace platform::net {

namespace {

/// The OpenSSL build of libcurl: the certificate check of "accept own certificate" installs an
/// OpenSSL callback, which the GnuTLS and NSS builds would not call.
constexpr const char* kCurlLibraryName = "libcurl.so.4";

// What every entry does when the library is missing: fail as libcurl fails without memory.
CURL* noEasy() {
    return nullptr;
}
void noCleanup(CURL*) {}
CURLcode noEasyOption(CURL*, CURLoption, ...) {
    return CURLE_FAILED_INIT;
}
CURLcode noPerform(CURL*) {
    return CURLE_FAILED_INIT;
}
// The caller's output argument is left unwritten, so its value counts only after a check of the
// result code.
CURLcode noInfo(CURL*, CURLINFO, ...) {
    return CURLE_FAILED_INIT;
}
// Gives the load failure whatever the code, so callers that print libcurl's error text show the
// real cause. The pointer stays good because the string is not changed after open().
const char* noErrorText(CURLcode) {
    return curlLoadError().c_str();
}
char* noEscape(CURL*, const char*, int) {
    return nullptr;
}
void noFree(void*) {}
curl_slist* noAppend(curl_slist*, const char*) {
    return nullptr;
}
void noFreeList(curl_slist*) {}
CURLSH* noShare() {
    return nullptr;
}
CURLSHcode noShareOption(CURLSH*, CURLSHoption, ...) {
    return CURLSHE_NOT_BUILT_IN;
}
CURLM* noMulti() {
    return nullptr;
}
CURLMcode noMultiCleanup(CURLM*) {
    return CURLM_BAD_HANDLE;
}
CURLMcode noMultiHandle(CURLM*, CURL*) {
    return CURLM_BAD_HANDLE;
}
CURLMcode noMultiPerform(CURLM*, int*) {
    return CURLM_BAD_HANDLE;
}
CURLMsg* noMessage(CURLM*, int*) {
    return nullptr;
}
// Returns at once without waiting, so a transfer loop has to stop on the error code rather than
// count on the pause.
CURLMcode noPoll(CURLM*, curl_waitfd[], unsigned int, int, int*) {
    return CURLM_BAD_HANDLE;
}

constexpr CurlLibrary kMissing = {
    .easy_init = noEasy,
    .easy_cleanup = noCleanup,
    .easy_reset = noCleanup,
    .easy_setopt = noEasyOption,
    .easy_perform = noPerform,
    .easy_getinfo = noInfo,
    .easy_strerror = noErrorText,
    .easy_escape = noEscape,
    .free = noFree,
    .slist_append = noAppend,
    .slist_free_all = noFreeList,
    .share_init = noShare,
    .share_setopt = noShareOption,
    .multi_init = noMulti,
    .multi_cleanup = noMultiCleanup,
    .multi_add_handle = noMultiHandle,
    .multi_remove_handle = noMultiHandle,
    .multi_perform = noMultiPerform,
    .multi_info_read = noMessage,
    .multi_poll = noPoll,
};

std::string g_loadError;

/// The entries of the library and its global set-up, which runs once before them.
struct CurlEntries {
    CurlLibrary library;
    decltype(&curl_global_init) globalInit;
};

// Each symbol name must stand beside the member of the same function, since the member's type
// comes from libcurl's header and not from the symbol found.
void fillCurlEntries(LibraryEntries& table, CurlEntries& opened) {
    CurlLibrary& entries = opened.library;
    table.entry("curl_global_init", opened.globalInit)
        .entry("curl_easy_init", entries.easy_init)
        .entry("curl_easy_cleanup", entries.easy_cleanup)
        .entry("curl_easy_reset", entries.easy_reset)
        .entry("curl_easy_setopt", entries.easy_setopt)
        .entry("curl_easy_perform", entries.easy_perform)
        .entry("curl_easy_getinfo", entries.easy_getinfo)
        .entry("curl_easy_strerror", entries.easy_strerror)
        .entry("curl_easy_escape", entries.easy_escape)
        .entry("curl_free", entries.free)
        .entry("curl_slist_append", entries.slist_append)
        .entry("curl_slist_free_all", entries.slist_free_all)
        .entry("curl_share_init", entries.share_init)
        .entry("curl_share_setopt", entries.share_setopt)
        .entry("curl_multi_init", entries.multi_init)
        .entry("curl_multi_cleanup", entries.multi_cleanup)
        .entry("curl_multi_add_handle", entries.multi_add_handle)
        .entry("curl_multi_remove_handle", entries.multi_remove_handle)
        .entry("curl_multi_perform", entries.multi_perform)
        .entry("curl_multi_info_read", entries.multi_info_read)
        .entry("curl_multi_poll", entries.multi_poll);
}

CurlLibrary open() {
    const OpenedEntryTable<CurlEntries>& opened =
        openedEntryTable<CurlEntries>(kCurlLibraryName, "libcurl could not be loaded: ", fillCurlEntries);
    if (opened.table() == nullptr) {
        g_loadError = opened.reason();
        return kMissing;
    }
    const auto globalInit = opened.table()->globalInit;
    const CurlLibrary& entries = opened.table()->library;
    // The set-up has to succeed before any handle is made; if it fails, the loaded entries are
    // dropped in favour of kMissing, so callers meet one kind of failure.
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        g_loadError = "libcurl could not be initialised";
        return kMissing;
    }
    // The library stays loaded until the program ends: handles and the connection pool live
    // in process-wide state.
    return entries;
}

} // namespace

// The static local makes other threads wait until open() has returned, so none sees a half-filled
// table.
const CurlLibrary& libcurl() {
    static const CurlLibrary entries = open();
    return entries;
}

const std::string& curlLoadError() {
    // Forces the load first; otherwise an empty text could mean "not tried yet" instead of
    // "loaded".
    libcurl();
    return g_loadError;
}

} // namespace platform::net
