// libFuzzer target: a bare data set from untrusted bytes, then its round trip.
#include <cstdlib>

#include "harness/DataSetHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runDataSetInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
