#pragma once

// The peer of the document benchmarks: one libcurl POST of a request body as the client sends it,
// its answer counted and dropped.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace benchpeer {

inline std::size_t discard(char*, std::size_t size, std::size_t count, void* received) {
    *static_cast<std::size_t*>(received) += size * count;
    return size * count;
}

/// The number of answer bytes received.
inline std::size_t post(benchmark::State& state, const std::string& url, const std::string& body) {
    std::size_t received = 0;
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Accept: User-Agent: HttpRequester");
    // As the client sends them: without curl's own Content-Type (a form body above 8 KiB is
    // refused by the stand-in's HTTP layer) and without waiting for "100 Continue".
    headers = curl_slist_append(headers, "Content-Type:");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    if (curl_easy_perform(easy) != CURLE_OK)
        state.SkipWithError("curl failed");
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return received;
}

} // namespace benchpeer
