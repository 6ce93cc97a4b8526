// libFuzzer target: a record stream answer from an untrusted server.
#include <cstdlib>

#include "harness/RecordStreamHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runRecordStreamInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
