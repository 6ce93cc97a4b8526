// libFuzzer target: an annotation file's sections through the set's factory and the base keys.
#include <cstdlib>

#include "harness/AnnotSectionHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runAnnotSectionInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
