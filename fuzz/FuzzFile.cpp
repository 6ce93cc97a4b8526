// libFuzzer target: a whole DICOM file (or bare data set) from untrusted bytes.
#include <cstdlib>

#include "harness/DataSetHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runFileInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
