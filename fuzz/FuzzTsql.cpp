// libFuzzer target: a statement through the T-SQL translator and the literal masker.
#include <cstdlib>

#include "harness/TsqlHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runTsqlInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
