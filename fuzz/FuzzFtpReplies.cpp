// libFuzzer target: an FTP server's name listing and replies through their collectors.
#include <cstdlib>

#include "harness/FtpRepliesHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (fuzzharness::runFtpRepliesInput(data, size) != 0) {
        std::abort();
    }
    return 0;
}
