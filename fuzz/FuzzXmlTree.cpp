// libFuzzer target: outside XML through the bounded tree reader.
#include <cstdlib>

#include "harness/XmlTreeHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runXmlTreeInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
