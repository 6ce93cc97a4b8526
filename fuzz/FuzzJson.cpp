// libFuzzer target: DICOM JSON from untrusted text.
#include <cstdlib>

#include "harness/DataSetHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runJsonInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
