#include "platform/net/internal/CurlLibrary.h"

#include <dlfcn.h>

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
CURLcode noInfo(CURL*, CURLINFO, ...) {
    return CURLE_FAILED_INIT;
}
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

template <typename Entry> bool resolve(void* library, const char* name, Entry& entry) {
    entry = reinterpret_cast<Entry>(::dlsym(library, name));
    if (entry == nullptr) {
        g_loadError = std::string(kCurlLibraryName) + " lacks " + name;
    }
    return entry != nullptr;
}

CurlLibrary open() {
    void* library = ::dlopen(kCurlLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        g_loadError =
            std::string("libcurl could not be loaded: ") + (reason != nullptr ? reason : kCurlLibraryName);
        return kMissing;
    }
    CurlLibrary entries{};
    decltype(&curl_global_init) globalInit = nullptr;
    const bool resolved = resolve(library, "curl_global_init", globalInit) &&
                          resolve(library, "curl_easy_init", entries.easy_init) &&
                          resolve(library, "curl_easy_cleanup", entries.easy_cleanup) &&
                          resolve(library, "curl_easy_reset", entries.easy_reset) &&
                          resolve(library, "curl_easy_setopt", entries.easy_setopt) &&
                          resolve(library, "curl_easy_perform", entries.easy_perform) &&
                          resolve(library, "curl_easy_getinfo", entries.easy_getinfo) &&
                          resolve(library, "curl_easy_strerror", entries.easy_strerror) &&
                          resolve(library, "curl_easy_escape", entries.easy_escape) &&
                          resolve(library, "curl_free", entries.free) &&
                          resolve(library, "curl_slist_append", entries.slist_append) &&
                          resolve(library, "curl_slist_free_all", entries.slist_free_all) &&
                          resolve(library, "curl_share_init", entries.share_init) &&
                          resolve(library, "curl_share_setopt", entries.share_setopt) &&
                          resolve(library, "curl_multi_init", entries.multi_init) &&
                          resolve(library, "curl_multi_cleanup", entries.multi_cleanup) &&
                          resolve(library, "curl_multi_add_handle", entries.multi_add_handle) &&
                          resolve(library, "curl_multi_remove_handle", entries.multi_remove_handle) &&
                          resolve(library, "curl_multi_perform", entries.multi_perform) &&
                          resolve(library, "curl_multi_info_read", entries.multi_info_read) &&
                          resolve(library, "curl_multi_poll", entries.multi_poll);
    if (!resolved) {
        return kMissing;
    }
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        g_loadError = "libcurl could not be initialised";
        return kMissing;
    }
    // The library stays loaded until the program ends: handles and the connection pool live
    // in process-wide state.
    return entries;
}

} // namespace

const CurlLibrary& libcurl() {
    static const CurlLibrary entries = open();
    return entries;
}

const std::string& curlLoadError() {
    libcurl();
    return g_loadError;
}

} // namespace platform::net
