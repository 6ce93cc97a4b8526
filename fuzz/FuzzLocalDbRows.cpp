// libFuzzer target: the local database's rows as the study and image searches read them back.
#include <cstdlib>

#include "harness/LocalDbRowsHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runLocalDbRowsInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
