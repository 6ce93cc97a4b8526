// libFuzzer target: an untrusted server's answer through the operation log's and the annotated
// images' record handlers.
#include <cstdlib>

#include "harness/RecordHandlerHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runRecordHandlerInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
