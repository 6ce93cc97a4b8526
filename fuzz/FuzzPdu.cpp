// libFuzzer target: the byte stream of a hostile DICOM peer after our A-ASSOCIATE-RQ.
#include <cstdlib>

#include "dicom/UIDCreator.h"
#include "harness/PduHarness.h"

// The fuzzing build of dicom leaves the UID generator out; the engine only reads the
// implementation values, empty here.
UIDCreator::~UIDCreator() = default;
UIDCreator& theUIDCreator() {
    static UIDCreator creator;
    return creator;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runPduInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
