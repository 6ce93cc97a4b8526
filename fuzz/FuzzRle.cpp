// libFuzzer target: RLE frames whose headers and runs may lie.
#include "harness/PixelHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzharness::runRleInput(data, size);
}
