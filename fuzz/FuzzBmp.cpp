// libFuzzer target: .bmp files from untrusted bytes. A picture that is read must have a sane
// size and must come back unchanged through the 24-bit writer.
#include <cstdlib>

#include "platform/gfx/BmpFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto picture = platform::gfx::decodeBmp({data, size});
    if (!picture) {
        return 0;
    }
    if (picture->width() < 1 || picture->height() < 1 || picture->width() > platform::gfx::Bitmap::kMaxSide ||
        picture->height() > platform::gfx::Bitmap::kMaxSide) {
        std::abort();
    }
    const auto again = platform::gfx::decodeBmp(platform::gfx::encodeBmp24(*picture));
    if (!again || !(*again == *picture)) {
        std::abort();
    }
    return 0;
}
