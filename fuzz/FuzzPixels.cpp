// libFuzzer target: pixel data of any kind, size and bits through the image factory.
#include <cstdlib>

#include "harness/PixelHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runPixelInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
