// libFuzzer target: a settings text from another program through both settings stores.
#include <cstdlib>

#include "harness/IniHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runIniInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
