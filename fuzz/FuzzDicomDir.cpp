// libFuzzer target: a media directory (DICOMDIR) through the media start-up's walk.
#include <cstdlib>

#include "harness/DicomDirHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runDicomDirInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
