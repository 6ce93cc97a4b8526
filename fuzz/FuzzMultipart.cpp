// libFuzzer target: a DICOMweb multipart answer through the delimiter finder, fed in pieces.
#include <cstdlib>

#include "harness/MultipartHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runMultipartInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
