// libFuzzer target: the texts other programs hand the running client (command line, records).
#include <cstdlib>

#include "harness/ClientMessagesHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runClientMessagesInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
