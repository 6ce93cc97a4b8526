// libFuzzer target: the byte stream of a hostile DICOM peer after our A-ASSOCIATE-RQ.
#include <cstdlib>

#include "harness/PduHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runPduInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
