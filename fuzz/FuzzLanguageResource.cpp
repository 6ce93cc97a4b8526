// libFuzzer target: a language resource file through its reader.
#include <cstdlib>

#include "harness/LanguageResourceHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runLanguageResourceInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
