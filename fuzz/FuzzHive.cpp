// libFuzzer target: the file-type hive's text through its reader and writer.
#include <cstdlib>

#include "harness/HiveHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runHiveInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
