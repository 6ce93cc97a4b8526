// libFuzzer target: the headers of an HTTP answer that this program reads itself.
#include <cstdlib>

#include "harness/HttpHeadersHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runHttpHeadersInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
