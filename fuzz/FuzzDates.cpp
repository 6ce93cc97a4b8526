// libFuzzer target: dates and times from answers through the display conversions and ages.
#include <cstdlib>

#include "harness/DateHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runDateInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
