// libFuzzer target: a QIDO-RS answer as DICOM JSON, through the reader module and the studies.
#include <cstdlib>

#include "harness/DicomJsonAnswerHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runDicomJsonAnswerInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
